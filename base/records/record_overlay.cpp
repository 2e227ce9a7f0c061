/*
 * Keeps a record's nested values in fields of their own, reached through a sorted table from
 * record field index to overlay slot. Appending, removing and renaming follow the same change in
 * the record and keep table and fields in step. Copying duplicates the nested records and record
 * sets, so two overlays do not hold the same nested object. Removing and renaming first give the
 * overlay a format of its own, as it may still share one.
 */
#include "base/records/record_overlay.h"

#include <algorithm>

#include "base/fields/field_exceptions.h"
#include "base/recordset/record_set.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

// Compares a whole pair with a bare index, so lower_bound can search without building a dummy
// pair.
bool LessIndex(const Record::FieldOverlay::Pair& pair, unsigned long index) {
    return pair.first < index;
}

}  // namespace

Record::FieldOverlay::FieldOverlay() = default;

Record::FieldOverlay::FieldOverlay(const std::shared_ptr<const RecordFormat>& format,
                                   unsigned long reserve) {
    if (!format) return;
    auto own = std::make_shared<RecordFormat>();
    if (reserve != 0) {
        // Reserving while the format is still empty avoids rebuilding field formats already added.
        own->Reserve(reserve);
        pairs_.reserve(reserve);
    }
    for (unsigned long i = 0; i < format->Count(); ++i) {
        const IFldFormat& field = format->GetUnchecked(i);
        if (!IsNested(field.Type())) continue;
        // The count is read before the append below, so it is the slot that append fills.
        pairs_.emplace_back(i, own->Count());
        own->AddFieldFormat(field);
    }
    data_.SetFormat(std::move(own));
}

Record::FieldOverlay::FieldOverlay(const FieldOverlay& source, bool copy_format)
    : pairs_(source.pairs_) {
    data_.CopyAllFrom(source.data_, false, nullptr);
    // Gives each slot its own nested object, in place of one held in common with the source.
    for (unsigned long i = 0; i < data_.Count(); ++i) CloneNestedValue(data_[i]);
    if (copy_format) data_.CopyOwnFormat();
}

IField* Record::FieldOverlay::Find(unsigned long index) {
    return const_cast<IField*>(std::as_const(*this).Find(index));
}

const IField* Record::FieldOverlay::Find(unsigned long index) const {
    // With pairs (1, 0) and (2, 1), index 2 finds slot 1, while index 0 stops at (1, 0), does not
    // match and gives null.
    const auto found = std::lower_bound(pairs_.begin(), pairs_.end(), index, LessIndex);
    if (found == pairs_.end() || found->first != index) return nullptr;
    return &data_[found->second];
}

IField& Record::FieldOverlay::AppendField(unsigned long index, IField& field) {
    if (!IsNested(field.Type())) return field;
    const unsigned long slot = data_.Count();
    IField& added = data_.AppendField(field.Format());
    // Added only once the field exists, so a refused append leaves no pair without a field. The
    // index must exceed those already present, or the table loses the order Find needs.
    pairs_.emplace_back(index, slot);
    return added;
}

void Record::FieldOverlay::SetLastDefault(const IField& field, const IField& value) {
    if (!IsNested(field.Type())) return;
    // Reaches the last slot only, so it has to follow the AppendField call for the same field.
    data_.OwnFormat()->FormatOf(data_.Count() - 1).SetDefaultValue(value, true, nullptr);
}

void Record::FieldOverlay::CopyFrom(const FieldOverlay& source) {
    const RecordFormat& format = data_.FormatRef();
    for (unsigned long i = 0; i < source.data_.Count(); ++i) {
        const Field& from = source.data_[i];
        // Matched by name, since the same field may have another slot in each overlay.
        const unsigned long found = format.TestName(StringView(from.Name()));
        if (found >= data_.Count()) continue;
        Field& to = data_[found];
        if (from.IsNull()) {
            // Mirrors the source, whatever this field's null rules.
            to.ForceNull();
        } else if (from.Type() == ftRECORD && to.Type() == ftRECORD) {
            const std::shared_ptr<Record>& record = from.As<std::shared_ptr<Record>>().Content();
            to.As<std::shared_ptr<Record>>().Store(record ? std::make_shared<Record>(*record)
                                                          : std::shared_ptr<Record>());
        } else if (from.Type() == ftRECORD_SET && to.Type() == ftRECORD_SET) {
            const std::shared_ptr<RecordSet>& set = from.As<std::shared_ptr<RecordSet>>().Content();
            to.As<std::shared_ptr<RecordSet>>().Store(set ? std::make_shared<RecordSet>(*set)
                                                          : std::shared_ptr<RecordSet>());
        }
    }
}

void Record::FieldOverlay::Remove(const std::vector<unsigned long>& indexes) {
    if (indexes.empty()) return;
    std::vector<unsigned long> slots;
    std::vector<Pair> kept;
    for (const Pair& pair : pairs_) {
        if (std::binary_search(indexes.begin(), indexes.end(), pair.first)) {
            slots.push_back(pair.second);
        } else {
            kept.push_back(pair);
        }
    }
    std::vector<unsigned long> sortedSlots(slots);
    std::sort(sortedSlots.begin(), sortedSlots.end());
    for (Pair& pair : kept) {
        // Both numbers drop by the count of removed entries below them. Removing record field 1
        // from pairs (1, 0) and (2, 1) turns (2, 1) into (1, 0).
        pair.first -=
            std::lower_bound(indexes.begin(), indexes.end(), pair.first) - indexes.begin();
        pair.second -= std::lower_bound(sortedSlots.begin(), sortedSlots.end(), pair.second) -
                       sortedSlots.begin();
    }
    if (!slots.empty()) {
        // The record has already dropped these fields: the overlay must follow, even when it
        // still shares the format it was copied with.
        OwnFormat();
        data_.Remove(slots);
    }
    // Replaced last, so an exception while the fields are being removed leaves the old table in
    // place.
    pairs_ = std::move(kept);
}

void Record::FieldOverlay::RenameField(const StringView& old_name, const StringView& new_name) {
    // An ordinary field has no counterpart here, so its rename ends without copying the format.
    if (data_.FormatRef().TestName(old_name) >= data_.Count()) return;
    // The record's field is renamed already; its overlay field follows.
    OwnFormat();
    data_.RenameField(old_name, new_name);
}

void Record::FieldOverlay::SetFormatSameTypes(const std::shared_ptr<const RecordFormat>& format) {
    auto switched = std::make_shared<RecordFormat>();
    switched->Reserve(pairs_.size());
    // Field formats go in by pair order, which is also slot order, so each one lands on the slot
    // it describes.
    for (const Pair& pair : pairs_) switched->AddFieldFormat(format->FormatOf(pair.first));
    data_.SetFormatSameTypes(switched);
}

void Record::FieldOverlay::CloneNestedValue(IField& field) {
    if (field.IsNull()) return;
    if (field.Type() == ftRECORD) {
        // Taken by reference: the assignment below redirects this field's pointer, and the object
        // it pointed to is left as it was.
        std::shared_ptr<Record>& record = field.As<std::shared_ptr<Record>>().Content();
        if (record) record = std::make_shared<Record>(*record);
    } else if (field.Type() == ftRECORD_SET) {
        std::shared_ptr<RecordSet>& set = field.As<std::shared_ptr<RecordSet>>().Content();
        if (set) set = std::make_shared<RecordSet>(*set);
    }
}

}  // namespace ovra
