// ovra::Record::FieldOverlay, where a record keeps the values of its nested fields (types 20
// "Запись" and 21 "Выборка") apart from its shared data, so that every copy of the record
// gets nested values of its own while the rest of the data stays shared.
//
//  record format {id: 6, child: 20, rows: 21}
//  overlay fields {child, rows}, pairs (1, 0) and (2, 1): record field 1 is overlay slot 0
//
// The overlay belongs to one record and is never shared. Its pairs (record field index,
// overlay slot) are sorted by record field index, one per nested field.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "base/records/record.h"
#include "base/records/record_data.h"

namespace ovra {

class Record::FieldOverlay {
public:
    using Pair = std::pair<unsigned long, unsigned long>;

    // No nested field yet: an empty format of its own.
    FieldOverlay();
    // One field per nested field of the record's format, each initialised from its format's
    // default; `reserve` is the expected number of them.
    FieldOverlay(const std::shared_ptr<const RecordFormat>& format, unsigned long reserve);
    // A copy whose nested records and record sets are copies of the source's; the format is
    // shared with the source, or privately copied when `copy_format`.
    FieldOverlay(const FieldOverlay& source, bool copy_format);
    FieldOverlay(const FieldOverlay&) = delete;
    FieldOverlay& operator=(const FieldOverlay&) = delete;

    // The overlay's field for a record field index, or null. A slot beyond the overlay's
    // fields raises ovra::Exception "Произошла попытка обратится к полю по индексу %1%
    // превышающему общее количество полей: %2%".
    IField* Find(unsigned long index);
    const IField* Find(unsigned long index) const;
    // For the record's last field, just appended at `index`: a nested field gets an overlay
    // field (the answer); any other field is answered as it is. RecordMustOwnFormatException
    // when the overlay's format is not its own.
    IField& AppendField(unsigned long index, IField& field);
    // The default of the last overlay field format becomes a copy of `value` (nested fields
    // only); ValueIsOutOfRangeException on an overlay without fields.
    void SetLastDefault(const IField& field, const IField& value);
    // Copies of the source's nested values, field by field of the same name and type; a
    // field that the source lacks keeps its value.
    void CopyFrom(const FieldOverlay& source);
    // Drops the pairs of the removed record fields (ascending, no repeats) with their
    // fields, and renumbers the others.
    void Remove(const std::vector<unsigned long>& indexes);
    void RenameField(const StringView& old_name, const StringView& new_name);
    // Switches to the record's new format (same count and types), shared.
    void SetFormatSameTypes(const std::shared_ptr<const RecordFormat>& format);
    void CopyOwnFormat() { data_.CopyOwnFormat(); }
    // Same formats and equal fields.
    bool Equal(const FieldOverlay& other) const { return data_.Equal(other.data_); }
    bool IsEmpty() const { return pairs_.empty(); }
    const std::vector<Pair>& Pairs() const { return pairs_; }
    const Data& OverlayData() const { return data_; }

    // The record's fields in order, the overlay's field standing in for each nested one.
    template <class Action>
    void ForEachField(Action&& action, Data& data) {
        for (unsigned long i = 0; i < data.Count(); ++i) {
            IField* field = Find(i);
            action(field ? *field : static_cast<IField&>(data[i]));
        }
    }
    template <class Action>
    void ForEachField(Action&& action, const Data& data) const {
        for (unsigned long i = 0; i < data.Count(); ++i) {
            const IField* field = Find(i);
            action(field ? *field : static_cast<const IField&>(data[i]));
        }
    }

    // Whether a field of this type lives in the overlay: the types with a nested record format.
    static bool IsNested(FieldType type) { return NestedFormat::Accepts(type); }
    // Replaces a nested record or record set held by the field with a copy of its own (by
    // the record copy rule; a record set's rows stay shared until one side writes); a null
    // field and other types stay as they are.
    static void CloneNestedValue(IField& field);

private:
    // The overlay is this record's alone, so a format it shares may be copied at any time.
    void OwnFormat() { data_.CopyOwnFormat(); }

    Data data_;
    std::vector<Pair> pairs_;
};

template <class Action>
void Record::ForEachField(Action&& action) {
    Data& data = WriteData();
    if (overlay_) return overlay_->ForEachField(action, data);
    data.ForEachField(action);
}

template <class Action>
void Record::ForEachField(Action&& action) const {
    const Data& data = ReadData();
    if (overlay_) return overlay_->ForEachField(action, data);
    data.ForEachField(action);
}

}  // namespace ovra
