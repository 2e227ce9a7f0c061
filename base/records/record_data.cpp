/*
 * Keeps a record's values packed in one raw byte block, with a Field per slot that points into the
 * block and at its field format. Field i belongs to field format i, and the methods keep both
 * lists in that order. A structural change first asserts that the format is owned, then changes
 * the format, then re-points the fields and last packs the block anew or closes the gap in the
 * field list. Fields must be re-pointed before their formats are read again, because a changed
 * format may hold its field formats elsewhere. A block may go only after the fields with values in
 * it are gone or moved.
 */
#include "base/records/record_data.h"

#include <algorithm>

#include "base/fields/field_exceptions.h"
#include "base/fields/money_precision.h"
#include "base/text/error_log.h"
#include "base/text/trace.h"

namespace ovra {
namespace {

// The limit itself is refused too: with two fields, index 2 ends here. Since this never returns,
// both operator[] reach their unchecked access only with an index in range.
[[noreturn]] void ThrowFieldIndex(unsigned long index, unsigned long count) {
    detail::ThrowInternalErrorFormat(
        L"Произошла попытка обратится к полю по индексу %1% превышающему общее количество "
        L"полей: %2%",
        std::to_wstring(index), std::to_wstring(count));
}

// A function-local static lives on after the call, so Object() can return it by reference for a
// record that has no name.
const std::wstring& EmptyRecordText() {
    static const std::wstring empty;
    return empty;
}

// Callback for the trace agent in SetPrecision; index must point to an unsigned long that is still
// alive when the text is built.
void DescribePrecision(WStringBuilder& builder, void* index) {
    builder << L"Установка точности для поля с индексом "
            << std::to_wstring(*static_cast<unsigned long*>(index));
}

}  // namespace

Record::Data::Data() : format_(std::make_shared<RecordFormat>()), ownFormat_(true) { Initialize(); }

Record::Data::Data(const std::shared_ptr<const RecordFormat>& format, bool copy_format, void*) {
    SetFormat(format, copy_format, nullptr);
}

Record::Data::Data(std::shared_ptr<RecordFormat>&& format) { SetFormat(std::move(format)); }

Record::Data::Data(const Data& other, bool copy_format, void*) {
    CopyAllFrom(other, copy_format, nullptr);
}

// Members die in reverse order of declaration, which would let format_ go ahead of fields_.
// Destroy() runs first and releases fields, block and format in that order.
Record::Data::~Data() { Destroy(); }

void Record::Data::Destroy() {
    // Without a format there is nothing to release, so a second call does nothing.
    if (!format_) return;
    fields_.clear();  // each field releases its value in the block
    block_.reset();
    ownFormat_ = false;
    format_.reset();
}

void Record::Data::SetFormat(const std::shared_ptr<const RecordFormat>& format, bool copy_format,
                             void*) {
    if (copy_format) {
        format_ = std::make_shared<RecordFormat>(*format);
        ownFormat_ = true;
    } else {
        // Shared read-only: the flag keeps every change away from it.
        format_ = std::const_pointer_cast<RecordFormat>(format);
        ownFormat_ = false;
    }
    Initialize();
}

void Record::Data::SetFormat(std::shared_ptr<RecordFormat>&& format) {
    // The format is taken over without a copy and may be changed in place from now on, so another
    // holder of the same pointer would see those changes.
    format_ = std::move(format);
    ownFormat_ = true;
    Initialize();
}

void Record::Data::Initialize() {
    // The old fields must go before block_ is replaced, as their values lie in the old block.
    fields_.clear();
    // Every slot gets its value object built in it: no need to clear the block first.
    block_ = std::make_unique_for_overwrite<unsigned char[]>(format_->RecordSize());
    fields_.reserve(format_->Count());
    std::size_t offset = 0;
    for (unsigned long i = 0; i < format_->Count(); ++i) {
        const IFldFormat& format = format_->GetUnchecked(i);
        fields_.emplace_back(format, block_.get() + offset, nullptr);
        format.ApplyDefaultValue(fields_.back());
        // Offsets are the running sum of slot sizes: slots of 8, 16 and 8 bytes, for example,
        // would start at 0, 8 and 24. CopyAllFrom and OneMoreField lay out the block by the same
        // rule.
        offset += RecordValueSlotSize(format.Type());
    }
}

// Appending, removal, renaming and precision changes all pass through here, so they fail with the
// same text, which speaks of adding.
void Record::Data::AssertOwnFormat() const {
    if (!ownFormat_)
        detail::ThrowTracedFieldError<RecordMustOwnFormatException>(
            L"Запись должна иметь собственный формат для добавления записей!");
}

void Record::Data::CopyOwnFormat() {
    if (ownFormat_) return;
    format_ = std::make_shared<RecordFormat>(*format_);
    ownFormat_ = true;
    // The copy has its field formats at new addresses, while the values stay in their slots.
    RestoreFieldsFormat(0);
}

void Record::Data::RestoreFieldsFormat(unsigned long from) {
    // Checking the last field covers the whole unchecked loop below. More formats than fields is
    // allowed, which OneMoreField relies on. With no fields, size() - 1 would wrap, hence the test
    // for empty.
    if (!fields_.empty()) format_->AssertIndexInRange(fields_.size() - 1);
    for (unsigned long i = from; i < fields_.size(); ++i)
        fields_[i].SetFormat(&format_->GetUnchecked(i));
}

void Record::Data::SetFormatSameTypes(const std::shared_ptr<const RecordFormat>& format) {
    if (format->Count() != Count())
        detail::ThrowInternalError(
            L"Подмена формата записи невозможна по причине расхождения количества полей.");
    // Both checks finish before anything changes, so a refused format leaves the data as it was.
    // Only count and types are compared; names may differ.
    for (unsigned long i = 0; i < Count(); ++i)
        if (format->TypeOf(i) != format_->TypeOf(i))
            detail::ThrowInternalErrorFormat(
                L"Подмена формата записи невозможна по причине расхождения типов для поля "
                L"\"%1%\"",
                format->FieldName(i));
    format_ = std::const_pointer_cast<RecordFormat>(format);
    ownFormat_ = false;
    RestoreFieldsFormat(0);
}

Field& Record::Data::operator[](unsigned long index) {
    if (index >= fields_.size()) ThrowFieldIndex(index, Count());
    return fields_[index];
}

const Field& Record::Data::operator[](unsigned long index) const {
    if (index >= fields_.size()) ThrowFieldIndex(index, Count());
    return fields_[index];
}

bool Record::Data::Equal(const Data& other) const {
    if (!format_ || !other.format_) return false;
    // Equal formats are what lets the loop below use one index for both sides. The object name
    // takes no part in the comparison.
    if (!format_->Equal(*other.format_)) return false;
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (!fields_[i].Equal(other.fields_[i])) return false;
    return true;
}

const std::wstring& Record::Data::Object() const { return object_ ? *object_ : EmptyRecordText(); }

void Record::Data::SetObject(const StringView& name) {
    if (!object_) object_ = std::make_unique<std::wstring>();
    object_->assign(name.data(), name.size());
}

// The other data must have a format and must be a different object, since clearing fields_ would
// empty the source as well.
void Record::Data::CopyAllFrom(const Data& other, bool copy_format, void*) {
    if (copy_format) {
        format_ = std::make_shared<RecordFormat>(*other.format_);
    } else {
        format_ = other.format_;
    }
    ownFormat_ = copy_format;
    // Each value copied with its state word, so read-only and not-set values copy too.
    fields_.clear();
    block_ = std::make_unique_for_overwrite<unsigned char[]>(format_->RecordSize());
    fields_.reserve(other.fields_.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < other.fields_.size(); ++i) {
        const IFldFormat& format = format_->GetUnchecked(i);
        // The new field is tied to the format held here, which may be a private copy, and not to
        // the one its source field uses.
        fields_.emplace_back(other.fields_[i], true, block_.get() + offset, &format);
        offset += RecordValueSlotSize(format.Type());
    }
    object_ = other.object_ ? std::make_unique<std::wstring>(*other.object_) : nullptr;
}

void Record::Data::CopyFieldsFrom(const Data& other) {
    if (this == &other) return;
    const std::shared_ptr<RecordFormat> keep = other.format_;
    // The pointer test spares a full comparison when both share one format.
    if (format_ == other.format_ || format_->Equal(*other.format_)) {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            fields_[i].AssignFormatted(other.fields_[i]);
        return;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // A result not below Count() means the name is missing, and the target field keeps its
        // value. With target a, b, c and source c, a: field 0 takes source field 1, b is left
        // alone and field 2 takes source field 0.
        const unsigned long found = keep->TestName(StringView(fields_[i].Name()));
        if (found < keep->Count()) fields_[i].AssignFormatted(other.fields_[found]);
    }
}

// Common path of the AppendField overloads: the callback changes only the format, and OneMoreField
// then builds the matching field.
template <class AddToFormat>
IField& Record::Data::Append(AddToFormat&& add) {
    AssertOwnFormat();
    try {
        add(*format_);
    } catch (...) {
        // A refused append may still have rebuilt the format's field formats elsewhere.
        RestoreFieldsFormat(0);
        throw;
    }
    return OneMoreField();
}

IField& Record::Data::AppendField(const IFldFormat& format) {
    return Append([&](RecordFormat& f) { f.AddFieldFormat(format); });
}

IField& Record::Data::AppendField(const StringView& name, FieldType type, int options) {
    return Append([&](RecordFormat& f) { f.Add(name, type, options); });
}

IField& Record::Data::AppendField(const StringView& name, FieldType type,
                                  FieldDictionary dictionary, int options) {
    return Append([&](RecordFormat& f) { f.Add(name, type, std::move(dictionary), options); });
}

IField& Record::Data::AppendField(const StringView& name, FieldType type,
                                  std::shared_ptr<const RecordFormat> nested, int options) {
    return Append([&](RecordFormat& f) { f.Add(name, type, std::move(nested), options); });
}

IField& Record::Data::AppendField(const StringView& name, FieldType type,
                                  std::shared_ptr<RecordFormat>&& nested, int options) {
    // A named rvalue reference is itself an lvalue, so without std::move it could not bind to a
    // parameter that takes the format over.
    return Append([&](RecordFormat& f) { f.Add(name, type, std::move(nested), options); });
}

IField& Record::Data::AppendField(const StringView& name, FieldType type, const StringView& extra,
                                  int options) {
    return Append([&](RecordFormat& f) { f.Add(name, type, extra, options); });
}

IField& Record::Data::AppendField(const StringView& name, FieldType type,
                                  const PrecisionSetter& precision, int options) {
    return Append([&](RecordFormat& f) { f.Add(name, type, precision, options); });
}

IField& Record::Data::OneMoreField() {
    // The format's field formats may have moved: re-point the fields before reading them.
    RestoreFieldsFormat(0);
    // RecordSize() already counts the added field format, so the new block has room for the last
    // slot.
    auto block = std::make_unique<unsigned char[]>(format_->RecordSize());
    std::size_t offset = 0;
    for (Field& field : fields_) {
        // The copy is built in the new block and swapped in; the temporary then takes the old
        // value with it at the end of each pass, while the old block still exists.
        Field moved(field, true, block.get() + offset, &field.Format());
        field.Swap(moved);
        offset += RecordValueSlotSize(field.Type());
    }
    // The format is one ahead of the fields here: with two fields and three field formats, index 2
    // is the new one.
    const IFldFormat& added = format_->FormatOf(fields_.size());
    fields_.emplace_back(added, block.get() + offset, nullptr);
    added.ApplyDefaultValue(fields_.back());
    // Must come last, as the old slots are in use until every field has moved over.
    block_ = std::move(block);
    return fields_.back();
}

void Record::Data::Remove(const ArrayView<unsigned long>& indexes) {
    if (indexes.size() == 0) return;
    AssertOwnFormat();
    // Runs before any field is touched, so an exception from it leaves the list of fields as it
    // was.
    format_->Remove(indexes);
    std::vector<unsigned long> sorted(indexes.begin(), indexes.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::size_t next = sorted.front();
    std::size_t removed = 0;
    // Moves the kept fields down over the removed ones. For indexes 3, 1, 3 and five fields,
    // sorted is 1, 3: field 2 moves to 1, field 4 to 2, and next ends at 3, the new size. Slots in
    // the block are not moved, so gaps remain until the next append packs the values.
    for (std::size_t i = sorted.front(); i < fields_.size(); ++i) {
        if (removed < sorted.size() && sorted[removed] == i) {
            ++removed;
            continue;
        }
        fields_[next++] = std::move(fields_[i]);
    }
    fields_.resize(next);
    RestoreFieldsFormat(sorted.front());
}

void Record::Data::RenameField(const StringView& old_name, const StringView& new_name) {
    AssertOwnFormat();
    format_->RenameField(old_name, new_name);
}

IField& Record::Data::SetPrecision(unsigned long index, int precision) {
    detail::InfoStackAgent trace(&DescribePrecision, &index);
    AssertOwnFormat();
    format_->AssertIndexInRange(index);
    // Refuses a type without precision before the value is touched. The index check above also
    // covers the unchecked fields_[index] below.
    format_->FormatOf(index).SetPrecision(precision);
    Field& field = fields_[index];
    // A null field has no amount to rescale; only its format changes.
    if (!field.IsNull()) detail::SetMoneyPrecision(field.Value(), field.Type(), precision);
    return field;
}

}  // namespace ovra
