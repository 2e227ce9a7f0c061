/*
 * Implements the record as two parts: shared, copy-on-write data for the fields, and an overlay of
 * its own for nested ones. Reads go through ReadData, which creates missing data; changes go
 * through WriteData, which first drops the cached field pointer and then makes the data this
 * record's own. Cell access asks the overlay before the data. Code that replaces or moves the data
 * must also call ForgetFields, or the next read would follow a pointer into storage the record no
 * longer holds.
 */
#include "base/records/record.h"

#include "base/records/record_format.h"
#include "base/text/error_log.h"

namespace ovra {

void Record::CreateData(std::shared_ptr<Data>& data) {
    if (!data) data = std::make_shared<Data>();
}

Record::Data& Record::MutableData(std::shared_ptr<Data>& data) {
    if (!data) {
        CreateData(data);
        return *data;
    }
    if (data.use_count() != 1) {
        // The copy takes a private format as well, so a later structural change cannot reach the
        // records still sharing the old data.
        data = std::make_shared<Data>(*data, true, nullptr);
        return *data;
    }
    // Sole holder: the other records released theirs on other threads. Taking and dropping a
    // reference is an acquire-release change of the count, so their reads of the data happen
    // before the writes that follow (a relaxed look at the count alone would not order them).
    { std::shared_ptr<Data> probe = data; }
    return *data;
}

Record::Record() { CreateData(data_); }

Record::Record(const std::shared_ptr<const RecordFormat>& format, void* ignored, bool copy_format,
               void* memory) {
    Reset(format, ignored, copy_format, memory);
}

Record::Record(std::shared_ptr<RecordFormat>&& format, void* ignored) {
    Reset(std::move(format), ignored);
}

// The new format is a temporary, so this picks the constructor that takes it over, and the record
// owns its format.
Record::Record(const std::vector<std::unique_ptr<IFldFormat>>& formats)
    : Record(std::make_shared<RecordFormat>(formats)) {}

Record::Record(const Record& source, bool force_copy, void* ignored, bool copy_format,
               void* memory) {
    Reset(source, force_copy, ignored, copy_format, memory);
}

Record::Record(const Record& source, const std::shared_ptr<const RecordFormat>&) {
    // The source needs data before it is shared: two null pointers would later be filled
    // separately, and the records would not share at all.
    CreateData(source.data_);
    data_ = source.data_;
    overlay_ = source.CloneCopyable(false);
}

Record::Record(Record&& source) noexcept
    : data_(std::move(source.data_)), overlay_(std::move(source.overlay_)) {
    // The source is left without data, and its cached pointer would otherwise lead into fields
    // that now belong to the new record. Its next read creates empty data.
    source.ForgetFields();
}

Record::~Record() = default;

void Record::Reset(const std::shared_ptr<const RecordFormat>& format, void*, bool copy_format,
                   void* memory) {
    ResetCopyable(format);
    data_ = format ? std::make_shared<Data>(format, copy_format, memory) : std::make_shared<Data>();
    ForgetFields();
}

void Record::Reset(std::shared_ptr<RecordFormat>&& format, void*) {
    // Must come before the move below: afterwards the format pointer is null and no nested fields
    // would be found.
    ResetCopyable(format);
    data_ = format ? std::make_shared<Data>(std::move(format)) : std::make_shared<Data>();
    ForgetFields();
}

void Record::Reset(const Record& source, bool force_copy, void*, bool copy_format, void* memory) {
    CreateData(source.data_);
    // Both built before the old ones go, so a record reset from itself keeps its content.
    std::unique_ptr<FieldOverlay> overlay = source.CloneCopyable(copy_format);
    // Sharing is limited to sources that own their format; otherwise the values are copied at
    // once, even without force_copy.
    if (!force_copy && source.data_->IsOwnFormat()) {
        data_ = source.data_;
    } else {
        data_ = std::make_shared<Data>(*source.data_, copy_format, memory);
    }
    ForgetFields();
    overlay_ = std::move(overlay);
}

Record& Record::operator=(const Record& source) {
    // Built from the source before the old data goes, so self-assignment keeps the content.
    Reset(source, true, nullptr, true, nullptr);
    return *this;
}

Record& Record::operator=(Record&& source) noexcept {
    if (this != &source) {
        data_.swap(source.data_);
        overlay_.swap(source.overlay_);
        // The cached pointers are not swapped with the data, so each record would go on reading
        // the fields it has just given away.
        ForgetFields();
        source.ForgetFields();
    }
    return *this;
}

void Record::CopyFrom(const Record& source) {
    CreateData(source.data_);
    // For a record copied from itself, this second reference raises the count from 1 to 2, so
    // WriteData makes a new copy and the values are read from the old data instead of from the
    // object being written.
    const std::shared_ptr<Data> keep = source.data_;  // alive even when it was ours
    WriteData().CopyFieldsFrom(*keep);
    if (overlay_ && source.overlay_) overlay_->CopyFrom(*source.overlay_);
}

// Without nested fields there is no overlay at all, and the inline cell read relies on that null
// to skip the lookup.
void Record::ResetCopyable(const std::shared_ptr<const RecordFormat>& format) {
    unsigned long nested = 0;
    if (format)
        for (const IFldFormat& field : *format)
            if (FieldOverlay::IsNested(field.Type())) ++nested;
    overlay_ = nested ? std::make_unique<FieldOverlay>(format, nested) : nullptr;
}

std::unique_ptr<Record::FieldOverlay> Record::CloneCopyable(bool copy_format) const {
    return overlay_ ? std::make_unique<FieldOverlay>(*overlay_, copy_format) : nullptr;
}

const Record::Data& Record::ReadData() const {
    CreateData(data_);
    return *data_;
}

// A nested field is returned without touching the shared data, as the overlay already belongs to
// this record alone. Any other field makes the data private first, even if the caller only reads
// it; use a const record to read without that copy.
IField& Record::operator[](unsigned long index) {
    if (overlay_)
        if (IField* nested = overlay_->Find(index)) return *nested;
    return WriteData()[index];
}

const IField& Record::ReadField(unsigned long index) const {
    if (overlay_)
        if (const IField* nested = overlay_->Find(index)) return *nested;
    // A cleared hint has a count of 0, so no index passes. With 3 fields, the first read takes the
    // long way and stores the count 3; index 2 then passes here, while index 3 goes on to the
    // checked access below.
    const std::uintptr_t fields = fieldsHint_.load(std::memory_order_relaxed);
    if (index < detail::PackedNumber(fields)) [[likely]]
        return detail::PackedPointer<Field>(fields)[index];
    // ReadData written out: every cell read that finds no fields passes here.
    if (!data_) CreateData(data_);
    const Data& data = *data_;
    // The access comes before the store, so an index out of range raises and leaves the hint as it
    // was.
    const Field& field = data[index];
    // Records of more fields than the count can hold are read the long way.
    if (data.FieldCount() <= UINT16_MAX) {
        fieldsHint_.store(
            detail::PackPointer(data.Fields(), static_cast<std::uint16_t>(data.FieldCount())),
            std::memory_order_relaxed);
    }
    return field;
}

unsigned long Record::IndexByName(const StringView& name) const {
    return ReadData().IndexByName(name);
}

const IField* Record::TestField(const StringView& name) const {
    // TestName does not raise on an unknown name; its answer is then not below Count(), which is
    // how a missing field is told apart.
    const unsigned long index = ReadData().FormatRef().TestName(name);
    return index < Count() ? &(*this)[index] : nullptr;
}

IField* Record::TestField(const StringView& name) {
    const unsigned long index = ReadData().FormatRef().TestName(name);
    // The lookup itself only reads, but a plain field that is found comes from the non-const
    // operator[], so shared data is copied at this point.
    return index < Count() ? &(*this)[index] : nullptr;
}

const IField* Record::TestFieldNotNull(const StringView& name) const {
    const IField* field = TestField(name);
    return field && !field->IsNull() ? field : nullptr;
}

IField* Record::TestFieldNotNull(const StringView& name) {
    IField* field = TestField(name);
    return field && !field->IsNull() ? field : nullptr;
}

FieldType Record::TypeOf(unsigned long index) const { return ReadData().TypeOf(index); }

FieldType Record::TypeOf(const StringView& name) const { return ReadData().TypeOf(name); }

std::wstring Record::FieldName(unsigned long index) const { return ReadData().FieldName(index); }

unsigned long Record::Count() const { return ReadData().Count(); }

unsigned long Record::Size() const { return ReadData().Size(); }

std::shared_ptr<const RecordFormat> Record::Format() const { return ReadData().Format(); }

std::shared_ptr<RecordFormat> Record::OwnFormat() { return WriteData().OwnFormat(); }

void Record::CopyOwnFormat() {
    WriteData().CopyOwnFormat();
    // Data and overlay each refer to a format, so a change of format has to be applied to both.
    if (overlay_) overlay_->CopyOwnFormat();
}

void Record::SetFormatSameTypes(const std::shared_ptr<RecordFormat>& format) {
    WriteData().SetFormatSameTypes(format);
    if (overlay_) overlay_->SetFormatSameTypes(format);
}

const std::wstring& Record::Object() const { return ReadData().Object(); }

void Record::SetObject(const StringView& name) { WriteData().SetObject(name); }

bool Record::operator==(const Record& other) const {
    if (!ReadData().Equal(other.ReadData())) return false;
    // With an overlay missing, the records are equal only if both lack one; a single overlay means
    // nested fields on one side alone.
    if (!overlay_ || !other.overlay_) return !overlay_ && !other.overlay_;
    return overlay_->Equal(*other.overlay_);
}

// The const operator[] is chosen here, so reading through the view interface does not split shared
// data.
const IFieldView& Record::AtImpl(unsigned long index) const { return (*this)[index]; }

boost::optional<unsigned long> Record::IndexOfImpl(const StringView& name) const {
    const unsigned long index = ReadData().FormatRef().TestName(name);
    if (index < Count()) return index;
    return boost::none;
}

}  // namespace ovra
