/*
 * Keeps an ordered list of field formats for a record, together with the memory they are built in
 * and an index from name to position. Each field has a slot in a data block and one in a value
 * block. Single adds go through Append, which checks name and type, makes room and then builds the
 * field; renames and removals update the index along with the list. When room runs out the fields
 * are rebuilt in larger blocks, so a reference to a field may not outlast an add. Assignment and
 * Reset fill a fresh Impl before swapping it in, so a failure keeps the old contents.
 */
#include "base/records/record_format.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/fields/field_exceptions.h"
#include "base/fields/field_value_builders.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);

// Rounds up to a multiple of kAlign. With kAlign at 16, 17 becomes (17 + 15) / 16 * 16 = 32, while
// 16 and 0 stay as they are.
std::size_t Aligned(std::size_t size) { return (size + kAlign - 1) / kAlign * kAlign; }

// Slots are aligned so that every data object and value object lands on an aligned address.
std::size_t DataSlotSize(FieldType type) { return Aligned(FieldFormatDataSize(type)); }

// Types outside 1 to 58 get a slot the size of an ftINT64 value; this includes type 0, which
// CheckType accepts.
std::size_t ValueSlotSize(FieldType type) {
    if (type < 1 || type > 58) return Aligned(FieldValueSize(ftINT64));
    return Aligned(FieldValueSize(type));
}

// Reserve and Relocate multiply this by a field count, because the types still to be added are
// unknown then.
std::size_t LargestDataSlot() {
    std::size_t largest = 0;
    for (int type = 0; type < kFieldTypeCount; ++type)
        largest = std::max(largest, DataSlotSize(FieldType(type)));
    return largest;
}

std::size_t LargestValueSlot() {
    std::size_t largest = 0;
    for (int type = 0; type < kFieldTypeCount; ++type)
        largest = std::max(largest, ValueSlotSize(FieldType(type)));
    return largest;
}

// Accepts 0 to kFieldTypeCount - 1. Append and Fill call it before the type is used to size a
// slot.
void CheckType(FieldType type) {
    if (type < 0 || type >= kFieldTypeCount)
        detail::ThrowError<FieldFormatInvalidTypeException>(
            L"Неверный тип данных для формата поля!");
}

[[noreturn]] void ThrowOutOfRange(unsigned long index, unsigned long count) {
    detail::ThrowError<ValueIsOutOfRangeException>(
        L"Индекс %1% выходит за пределы количества полей записи: %2%", std::to_wstring(index),
        std::to_wstring(count));
}

[[noreturn]] void ThrowNameNotFound(const StringView& name) {
    detail::ThrowError<FieldNameNotFoundException>(
        -1, L"Ошибка! Имя поля \"" + name.to_string() + L"\" не найдено в формате записи!");
}

// Append has its own wording for a taken name, so the message tells a refused rename or list from
// a refused add.
[[noreturn]] void ThrowNamePresent(const StringView& name) {
    detail::ThrowInternalErrorFormat(
        L"Ошибка! Поле с именем \"%1%\" уже присутствует в формате записи!", name.to_string());
}

// Ascending, without repeats.
std::vector<unsigned long> SortedUnique(std::vector<unsigned long> indexes) {
    // std::unique drops only neighbouring equals, so the sort must come first: {2, 0, 2} becomes
    // {0, 2, 2}, then {0, 2}.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

// A zero-filled byte block with a capacity; formats point into it, so it never reallocates
// behind their backs.
class FormatBlock {
public:
    FormatBlock() = default;
    explicit FormatBlock(std::size_t capacity) { Reserve(capacity); }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    // The pointer holds until Reserve moves the bytes; offset must lie within the capacity.
    unsigned char* At(std::size_t offset) { return Bytes() + offset; }
    // Keeps the bytes; only for a block no format points into.
    void Reserve(std::size_t capacity) {
        if (capacity <= capacity_) return;
        // The element type gives the storage the alignment kAlign stands for, so an offset that is
        // a multiple of kAlign is an aligned address. make_unique zeroes the array.
        auto bytes = std::make_unique<std::max_align_t[]>((capacity + kAlign - 1) / kAlign);
        if (size_) std::memcpy(bytes.get(), storage_.get(), size_);
        storage_ = std::move(bytes);
        capacity_ = Aligned(capacity);
    }
    // Extends the used part and never shrinks it. While formats point into the block, size must
    // stay within Capacity(), since otherwise Reserve moves the bytes.
    void Grow(std::size_t size) {
        Reserve(size);
        // Clear leaves the old bytes in place, so the newly used part has to be zeroed here.
        if (size > size_) std::memset(Bytes() + size_, 0, size - size_);
        size_ = std::max(size_, size);
    }
    void Clear() { size_ = 0; }

private:
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(storage_.get()); }

    std::unique_ptr<std::max_align_t[]> storage_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// One entry of the name index. The stored hash lets a search compare numbers first and text only
// among equal hashes; index is the field's position and has to be renumbered when earlier fields
// go.
struct NameEntry {
    uint64_t hash;
    std::wstring name;
    unsigned long index;
};

// Byte offsets of one field's places in the two blocks. Being offsets and not pointers, they can
// be copied to another Impl whose blocks have the same layout.
struct Slots {
    std::size_t data;
    std::size_t value;
};

}  // namespace

// Holds the state of a RecordFormat. formats[i] and slots[i] describe the same field, and names
// has one entry per field, sorted by hash, whose index is i. A method that changes one of the
// three has to bring the others in step.
class RecordFormat::Impl {
public:
    explicit Impl(RecordFormat* owner) : owner(owner) {}

    // Copies the other's field formats, names and name over blocks of the same sizes.
    void CopyFrom(const Impl& other) {
        // This Impl must be empty: names and formats are added to what is there, while slots is
        // replaced.
        name = other.name;
        formats.reserve(other.formats.size());
        // Both blocks reach full size before a field is built, since growing them later would move
        // storage that fields already point into. Gaps left by removed fields are copied too,
        // because the offsets are taken over unchanged.
        dataBlock.Grow(other.dataBlock.Size());
        valueBlock.Grow(other.valueBlock.Size());
        slots = other.slots;
        for (std::size_t i = 0; i < other.formats.size(); ++i) {
            InsertName(other.formats[i].Name(), i);
            formats.emplace_back(owner, other.formats[i], true, dataBlock.At(slots[i].data), true,
                                 valueBlock.At(slots[i].value));
        }
    }

    // Exact blocks for copies of the list.
    void Fill(const FormatList& list) {
        // Names go first, so a repeated one throws before slots are laid out or a field is copied.
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (FindName(list[i]->Name()) != names.end()) ThrowNamePresent(list[i]->Name());
            InsertName(list[i]->Name(), i);
        }
        // Each field starts at the sum of the sizes before it: data slots of 32, 16 and 48 bytes
        // start at 0, 32 and 48, and the block needs 96.
        Slots end{0, 0};
        for (const auto& format : list) {
            CheckType(format->Type());
            slots.push_back(end);
            end.data += DataSlotSize(format->Type());
            end.value += ValueSlotSize(format->Type());
        }
        // Grown once to the final size, so the pointers handed out below stay valid.
        dataBlock.Grow(end.data);
        valueBlock.Grow(end.value);
        formats.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            formats.emplace_back(owner, *list[i], true, dataBlock.At(slots[i].data), true,
                                 valueBlock.At(slots[i].value));
    }

    // Binary search finds the first entry with the same hash, then the loop compares text, because
    // different names can share a hash. Returns names.end() if none matches.
    std::vector<NameEntry>::const_iterator FindName(const StringView& wanted) const {
        const uint64_t hash = HashName(wanted);
        auto it = std::lower_bound(names.begin(), names.end(), hash,
                                   [](const NameEntry& e, uint64_t h) { return e.hash < h; });
        for (; it != names.end() && it->hash == hash; ++it)
            if (StringView(it->name) == wanted) return it;
        return names.end();
    }

    // Keeps names sorted by hash, on which FindName's binary search depends; an equal hash goes
    // after those already there. Duplicates are not checked here, so a new name must be looked up
    // first.
    void InsertName(const StringView& text, unsigned long index) {
        const uint64_t hash = HashName(text);
        const auto at = std::upper_bound(names.begin(), names.end(), hash,
                                         [](uint64_t h, const NameEntry& e) { return h < e.hash; });
        names.insert(at, NameEntry{hash, text.to_string(), index});
    }

    void EraseName(const StringView& text) {
        const auto found = FindName(text);
        if (found != names.end()) names.erase(found);
    }

    unsigned long IndexOrThrow(const StringView& text) const {
        const auto found = FindName(text);
        if (found == names.end()) ThrowNameNotFound(text);
        return found->index;
    }

    // Where a new field's slots go: after the last field's.
    Slots NextSlots() const {
        if (formats.empty()) return {0, 0};
        // The slot of a removed last field is used again, while gaps before the last field stay
        // until Relocate.
        const FieldType type = formats.back().Type();
        return {slots.back().data + DataSlotSize(type), slots.back().value + ValueSlotSize(type)};
    }

    // Checks the name and type, makes room and hands the new slots to `construct`.
    template <class Construct>
    IFldFormat& Append(const StringView& text, FieldType type, Construct&& construct) {
        // Both refusals come before anything changes, so a taken name or a bad type leaves the
        // format as it was.
        if (FindName(text) != names.end())
            detail::ThrowInternalErrorFormat(
                L"Ошибка! Поле с именем \"%1%\" уже входит в формат записи!", text.to_string());
        CheckType(type);
        Slots next = NextSlots();
        if (next.data + DataSlotSize(type) > dataBlock.Capacity() ||
            next.value + ValueSlotSize(type) > valueBlock.Capacity()) {
            // Room for twice the fields at the largest slot sizes is certain to hold one more: 4
            // fields lead to a rebuild with room for 8. The rebuild also closes gaps, so the new
            // slots have to be worked out again.
            Reserve(formats.empty() ? 4 : 2 * formats.size());
            next = NextSlots();
        }
        // Small fields can fill the list while the blocks, sized for the largest, still have bytes
        // left. A full list of 4 then gets room for 9.
        if (formats.size() == formats.capacity()) formats.reserve(formats.size() * 2 + 1);
        // The blocks have the capacity by now, so this extends the used part without moving it.
        dataBlock.Grow(next.data + DataSlotSize(type));
        valueBlock.Grow(next.value + ValueSlotSize(type));
        // construct must add exactly one element to formats. slots and names follow only once it
        // has returned, so a constructor that throws leaves them at the old field count.
        construct(dataBlock.At(next.data), valueBlock.At(next.value));
        slots.push_back(next);
        InsertName(text, formats.size() - 1);
        return formats.back();
    }

    // An empty format just gets larger blocks, as there are no fields to move. Otherwise the
    // fields are rebuilt even when n is small: Reserve(0) on 3 fields gives room for 3 and closes
    // gaps left by removals.
    void Reserve(std::size_t n) {
        if (n > formats.max_size()) throw std::length_error("vector::reserve");
        if (formats.capacity() < n) formats.reserve(n);
        if (formats.empty()) {
            dataBlock.Reserve(n * LargestDataSlot());
            valueBlock.Reserve(n * LargestValueSlot());
            return;
        }
        Relocate(std::max(n, formats.size()));
    }

    // Rebuilds every field format over consecutive slots of new blocks.
    void Relocate(std::size_t room) {
        // Works on copies in new blocks, so a copy that throws leaves the present fields and
        // blocks untouched. room must be at least formats.size(); then the Grow calls below stay
        // within capacity and do not move earlier copies.
        FormatBlock newData(room * LargestDataSlot());
        FormatBlock newValues(room * LargestValueSlot());
        std::vector<Slots> newSlots;
        std::vector<FldFormat> copies;
        copies.reserve(formats.size());
        Slots end{0, 0};
        for (const FldFormat& format : formats) {
            newSlots.push_back(end);
            newData.Grow(end.data + DataSlotSize(format.Type()));
            newValues.Grow(end.value + ValueSlotSize(format.Type()));
            copies.emplace_back(owner, format, true, newData.At(end.data), true,
                                newValues.At(end.value));
            end.data += DataSlotSize(format.Type());
            end.value += ValueSlotSize(format.Type());
        }
        // The old blocks must still exist here, as the elements being overwritten were built in
        // them. They are released when dataBlock and valueBlock are replaced below.
        for (std::size_t i = 0; i < formats.size(); ++i) formats[i] = std::move(copies[i]);
        copies.clear();
        dataBlock = std::move(newData);
        valueBlock = std::move(newValues);
        slots = std::move(newSlots);
    }

    // Handed to each FldFormat as it is built, so an Impl must stay with the RecordFormat it was
    // created for.
    RecordFormat* owner;
    // The blocks come first so that they outlive the field formats built in them.
    FormatBlock dataBlock;
    FormatBlock valueBlock;
    std::vector<FldFormat> formats;
    std::vector<Slots> slots;
    std::wstring name;
    std::vector<NameEntry> names;
};

std::size_t RecordValueSlotSize(FieldType type) { return ValueSlotSize(type); }

// Unsigned arithmetic wraps on long names, and the last step folds high bits into low ones. For
// L"ab", h goes from 97 to 97 * 65599 + 98 = 6363201, and the xor with 6363201 >> 16 = 97 gives
// 6363168.
uint64_t RecordFormat::HashName(const StringView& name) {
    uint64_t h = 0;
    for (uint64_t i = 0; i < name.size(); ++i)
        h = h * 65599u +
            static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(name.data()[i])));
    return h ^ (h >> 16);
}

RecordFormat::RecordFormat() : impl_(std::make_unique<Impl>(this)) {}

RecordFormat::RecordFormat(const std::wstring& name) : RecordFormat() { impl_->name = name; }

RecordFormat::RecordFormat(const wchar_t* name) : RecordFormat() {
    // Assigning a null pointer to a wstring is undefined, so it is turned into an exception first.
    if (!name) throw std::logic_error("basic_string::_M_construct null not valid");
    impl_->name = name;
}

RecordFormat::RecordFormat(const StringView& name) : RecordFormat() {
    // Takes the length from the view, so the text needs no terminating zero.
    impl_->name.assign(name.data(), name.size());
}

// The unnamed pointer is ignored. If Fill throws, the delegated constructor has already finished,
// so the destructor runs and frees impl_.
RecordFormat::RecordFormat(const FormatList& formats, void*) : RecordFormat() {
    impl_->Fill(formats);
}

RecordFormat::RecordFormat(const std::wstring& name, const FormatList& formats, void*)
    : RecordFormat(formats) {
    impl_->name = name;
}

RecordFormat::RecordFormat(const wchar_t* name, const FormatList& formats, void*)
    : RecordFormat(formats) {
    // The list is filled before this check, so a bad list is reported ahead of a null name.
    if (!name) throw std::logic_error("basic_string::_M_construct null not valid");
    impl_->name = name;
}

RecordFormat::RecordFormat(const RecordFormat& other) : RecordFormat() {
    impl_->CopyFrom(*other.impl_);
}

RecordFormat::RecordFormat(const RecordFormat& other, bool, void*) : RecordFormat(other) {}

RecordFormat& RecordFormat::operator=(const RecordFormat& other) {
    if (this == &other) return *this;
    // Built completely before the swap, so a throw keeps the old contents. The fields have to be
    // made anew with this object as owner, and references to the old ones end with the swap.
    auto fresh = std::make_unique<Impl>(this);
    fresh->CopyFrom(*other.impl_);
    impl_ = std::move(fresh);
    return *this;
}

RecordFormat::~RecordFormat() = default;

void RecordFormat::Reset(const FormatList& formats) {
    auto fresh = std::make_unique<Impl>(this);
    fresh->Fill(formats);
    impl_ = std::move(fresh);
}

// Leaves impl_ null. Until Reset or an assignment puts a new one in place, methods that read impl_
// must not be called.
void RecordFormat::Destroy() { impl_.reset(); }

std::shared_ptr<RecordFormat> RecordFormat::Clone() const {
    return std::shared_ptr<RecordFormat>(new RecordFormat(*this));
}

// Builds the copy in the caller's memory, which must be large and aligned enough for a
// RecordFormat. DeleteRecordFormat ends the copy, and the memory stays the caller's.
RecordFormat* RecordFormat::Clone(void* place, void*) const {
    return new (place) RecordFormat(*this);
}

unsigned long RecordFormat::Count() const { return impl_->formats.size(); }
const std::wstring& RecordFormat::Name() const { return impl_->name; }
void RecordFormat::SetName(const std::wstring& name) { impl_->name = name; }

// The index must be below Count(); unlike FormatOf, nothing checks it here.
IFldFormat& RecordFormat::GetUnchecked(unsigned long index) { return impl_->formats[index]; }

const IFldFormat& RecordFormat::GetUnchecked(unsigned long index) const {
    return impl_->formats[index];
}

void RecordFormat::AssertIndexInRange(unsigned long index) const {
    if (index >= Count()) ThrowOutOfRange(index, Count());
}

IFldFormat& RecordFormat::FormatOf(unsigned long index) {
    AssertIndexInRange(index);
    return impl_->formats[index];
}

const IFldFormat& RecordFormat::FormatOf(unsigned long index) const {
    AssertIndexInRange(index);
    return impl_->formats[index];
}

IFldFormat& RecordFormat::FormatOf(const std::wstring& name) {
    return impl_->formats[IndexByName(StringView(name))];
}

const IFldFormat& RecordFormat::FormatOf(const std::wstring& name) const {
    return impl_->formats[IndexByName(StringView(name))];
}

unsigned long RecordFormat::IndexByNameOrThrow(const StringView& name) const {
    return impl_->IndexOrThrow(name);
}

// A missing name gives Count(), which is not a valid index, so callers compare the result with
// Count().
unsigned long RecordFormat::TestName(const StringView& name) const {
    const auto found = impl_->FindName(name);
    return found == impl_->names.end() ? Count() : found->index;
}

// Bytes spanned by the value slots, including gaps left by Remove, since the block does not shrink
// before a rebuild. Three 16-byte slots still give 48 after one is removed.
std::size_t RecordFormat::RecordSize() const { return impl_->valueBlock.Size(); }

// Compares fields by position, so the same fields in another order are not equal. The names of the
// two record formats are not compared.
bool RecordFormat::Equal(const RecordFormat& other) const {
    if (Count() != other.Count()) return false;
    for (unsigned long i = 0; i < Count(); ++i)
        if (!impl_->formats[i].Equal(other.impl_->formats[i])) return false;
    return true;
}

void RecordFormat::ForEachFormat(const std::function<void(const IFldFormat&)>& action) const {
    // action must not add or remove fields, since that would invalidate the loop's iterators.
    for (const FldFormat& format : impl_->formats) action(format);
}

IFldFormat& RecordFormat::Add(const StringView& name, FieldType type, int options) {
    return impl_->Append(name, type, [&](void* data, void* value) {
        impl_->formats.emplace_back(this, name, type, options, data, value);
    });
}

IFldFormat& RecordFormat::Add(const StringView& name, FieldType type, FieldDictionary dictionary,
                              int options) {
    // With foVALUE_ONLY and a non-empty dictionary, an enum gets the first key as its default:
    // keys 3 and 5 in that order give 3.
    const bool enumDefault = type == ftENUM && (options & foVALUE_ONLY) && !dictionary.Empty();
    // Read here because the dictionary is moved away when the field is built.
    const int first = enumDefault ? dictionary.begin()->first : 0;
    IFldFormat& added = impl_->Append(name, type, [&](void* data, void* value) {
        impl_->formats.emplace_back(this, name, type, std::move(dictionary), options, data, value);
    });
    if (enumDefault) {
        // A temporary holder for the default. It is destroyed at the end of this block, so
        // SetDefaultValue is asked for a copy.
        std::unique_ptr<IField> field = CreateField(added, nullptr, nullptr);
        field->Set(first);
        added.SetDefaultValue(*field, true, nullptr);
    }
    return added;
}

IFldFormat& RecordFormat::Add(const StringView& name, FieldType type,
                              std::shared_ptr<const RecordFormat> nested, int options) {
    return impl_->Append(name, type, [&](void* data, void* value) {
        impl_->formats.emplace_back(this, name, type, std::move(nested), options, data, value);
    });
}

// nested is moved from only inside the lambda, after Append's checks, so a refused name or type
// leaves the caller's pointer in place.
IFldFormat& RecordFormat::Add(const StringView& name, FieldType type,
                              std::shared_ptr<RecordFormat>&& nested, int options) {
    return impl_->Append(name, type, [&](void* data, void* value) {
        impl_->formats.emplace_back(this, name, type, std::move(nested), options, data, value);
    });
}

IFldFormat& RecordFormat::Add(const StringView& name, FieldType type, const StringView& extra,
                              int options) {
    return impl_->Append(name, type, [&](void* data, void* value) {
        impl_->formats.emplace_back(this, name, type, extra, options, data, value);
    });
}

IFldFormat& RecordFormat::Add(const StringView& name, FieldType type,
                              const PrecisionSetter& precision, int options) {
    return impl_->Append(name, type, [&](void* data, void* value) {
        impl_->formats.emplace_back(this, name, type, precision, options, data, value);
    });
}

IFldFormat& RecordFormat::AppendFormatCopy(const IFldFormat& format) {
    const std::wstring name = format.Name();
    return impl_->Append(name, format.Type(), [&](void* data, void* value) {
        impl_->formats.emplace_back(this, format, true, data, true, value);
    });
}

void RecordFormat::AddRecordFormat(const RecordFormat& other) {
    // Adding to itself would change the list while the loop below walks it, so a copy serves as
    // the source.
    if (&other == this) {
        AddRecordFormat(RecordFormat(other));
        return;
    }
    // Making room up front spares the loop any further rebuild. A name already present throws
    // there, with the fields before it already added: {c, a} onto {a, b} leaves {a, b, c}.
    Reserve(Count() + other.Count());
    for (const FldFormat& format : other.impl_->formats) AppendFormatCopy(format);
}

void RecordFormat::Reserve(unsigned long n) { impl_->Reserve(n); }

void RecordFormat::EnsureAllowNullWhenNoDefaultValue(int options) const {
    // Warns but does not refuse: options stays as it is and the caller goes on.
    if (options & foVALUE_ONLY)
        WarningMsg(
            L"RecordFormat::Append<T> с параметром foVALUE_ONLY вызван без задания значения по "
            L"умолчанию, воспользуйтесь перегрузкой с указанием значения по умолчанию!");
}

void RecordFormat::SetFieldName(unsigned long index, const StringView& name) {
    AssertIndexInRange(index);
    FldFormat& format = impl_->formats[index];
    const std::wstring oldName = format.Name();
    // Must come before the search, which would find the field itself and report its own name as
    // taken.
    if (StringView(oldName) == name) return;
    if (impl_->FindName(name) != impl_->names.end()) ThrowNamePresent(name);
    // The index is sorted by hash, so the entry is erased and inserted anew, not edited in place.
    // The field keeps its position and slots.
    impl_->EraseName(oldName);
    format.SetNameInData(name);
    impl_->InsertName(name, index);
}

void RecordFormat::RenameField(const StringView& old_name, const StringView& new_name) {
    SetFieldName(IndexByName(old_name), new_name);
}

void RecordFormat::Remove(unsigned long index) {
    AssertIndexInRange(index);
    auto& formats = impl_->formats;
    // The name must be erased while the field is still there to give it.
    impl_->EraseName(formats[index].Name());
    // Later fields move down by one: removing b from a, b, c turns c's index from 2 to 1.
    for (NameEntry& entry : impl_->names)
        if (entry.index > index) --entry.index;
    for (std::size_t i = index; i + 1 < formats.size(); ++i) formats[i] = std::move(formats[i + 1]);
    formats.pop_back();
    // The remaining fields keep their offsets. The removed field's bytes become a gap or, at the
    // end of the list, the next new field's slot.
    impl_->slots.erase(impl_->slots.begin() + index);
}

void RecordFormat::Remove(const ArrayView<unsigned long>& indexes) {
    if (indexes.size() == 0) return;
    const std::vector<unsigned long> sorted =
        SortedUnique(std::vector<unsigned long>(indexes.begin(), indexes.end()));
    // Checking the largest covers the others, and it happens before any change, so a bad index
    // leaves the format untouched.
    if (sorted.back() >= Count()) ThrowOutOfRange(sorted.back(), Count());
    auto& formats = impl_->formats;
    std::vector<unsigned long> newIndex(formats.size());
    std::vector<Slots> keptSlots;
    std::size_t next = 0, removed = 0;
    // Kept fields move down over removed ones in a single pass. For {0, 2} out of 3 fields, field
    // 1 lands at 0 and just its slot entry is kept.
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (removed < sorted.size() && sorted[removed] == i) {
            impl_->EraseName(formats[i].Name());
            ++removed;
            continue;
        }
        if (next != i) formats[next] = std::move(formats[i]);
        keptSlots.push_back(impl_->slots[i]);
        newIndex[i] = next++;
    }
    // Names of removed fields are already erased, so the newIndex entries that were not filled in
    // are not read.
    for (NameEntry& entry : impl_->names) entry.index = newIndex[entry.index];
    while (formats.size() > next) formats.pop_back();
    impl_->slots = std::move(keptSlots);
}

std::vector<unsigned long> RecordFormat::MakeIndexes(IEnumerator<unsigned long>& indexes) const {
    std::vector<unsigned long> result;
    result.reserve(Count());
    while (indexes.MoveNext()) result.push_back(indexes.GetCurrent());
    result = SortedUnique(std::move(result));
    // The list may be empty, and back() on an empty vector is undefined. Being sorted, its last
    // element stands for the rest.
    if (!result.empty() && result.back() >= Count()) ThrowOutOfRange(result.back(), Count());
    return result;
}

std::vector<unsigned long> RecordFormat::MakeIndexes(IEnumerator<StringView>& names) const {
    std::vector<unsigned long> result;
    result.reserve(Count());
    while (names.MoveNext()) result.push_back(IndexByName(names.GetCurrent()));
    return SortedUnique(std::move(result));
}

std::vector<unsigned long> RecordFormat::MakeIndexes(const std::vector<std::wstring>& names) const {
    std::vector<unsigned long> result;
    result.reserve(Count());
    for (const std::wstring& name : names) result.push_back(IndexByName(StringView(name)));
    return SortedUnique(std::move(result));
}

std::vector<unsigned long> RecordFormat::MakeIndexesIfPresent(
    IEnumerator<StringView>& names) const {
    std::vector<unsigned long> result;
    result.reserve(Count());
    while (names.MoveNext()) {
        const unsigned long index = TestName(names.GetCurrent());
        // TestName gives Count() for a missing name, so this comparison drops it without an
        // exception.
        if (index < Count()) result.push_back(index);
    }
    return SortedUnique(std::move(result));
}

// Indexes past the end are dropped here, where MakeIndexes throws.
std::vector<unsigned long> RecordFormat::MakeIndexesIfPresent(
    IEnumerator<unsigned long>& indexes) const {
    std::vector<unsigned long> result;
    result.reserve(Count());
    while (indexes.MoveNext())
        if (indexes.GetCurrent() < Count()) result.push_back(indexes.GetCurrent());
    return SortedUnique(std::move(result));
}

void RecordFormat::SetByDefault(unsigned long index, const IField& value) {
    // A copy rather than a borrowed value: the caller's field may go before the format.
    FormatOf(index).SetDefaultValue(value, true, nullptr);
}

// The index is not checked and must be below Count().
void RecordFormat::InitByDefault(unsigned long index, IField& field) const {
    impl_->formats[index].ApplyDefaultValue(field);
}

// Goes through the owner so that its name index changes with the field. The field is found by its
// current name, so format has to belong to owner.
void RenameOwnedField(RecordFormat& owner, const IFldFormat& format, StringView name) {
    owner.RenameField(StringView(format.Name()), name);
}

std::shared_ptr<RecordFormat> CreateRecordFormat() {
    return std::shared_ptr<RecordFormat>(new RecordFormat());
}
std::shared_ptr<RecordFormat> CreateRecordFormat(const std::wstring& name) {
    return std::shared_ptr<RecordFormat>(new RecordFormat(name));
}
std::shared_ptr<RecordFormat> CreateRecordFormat(const wchar_t* name) {
    return std::shared_ptr<RecordFormat>(new RecordFormat(name));
}
std::shared_ptr<RecordFormat> CreateRecordFormat(const StringView& name) {
    return std::shared_ptr<RecordFormat>(new RecordFormat(name));
}
std::shared_ptr<RecordFormat> CreateRecordFormat(const RecordFormat::FormatList& formats, void*) {
    return std::shared_ptr<RecordFormat>(new RecordFormat(formats));
}
std::shared_ptr<RecordFormat> CreateRecordFormat(const std::wstring& name,
                                                 const RecordFormat::FormatList& formats, void*) {
    return std::shared_ptr<RecordFormat>(new RecordFormat(name, formats));
}
// The two unnamed arguments have no effect.
std::shared_ptr<RecordFormat> CreateRecordFormat(const RecordFormat& source, bool, void*) {
    return source.Clone();
}
// make_shared normally places the object and its reference count in one allocation, whereas the
// shared_ptr overloads above allocate the object on its own with new.
std::shared_ptr<RecordFormat> CreateRecFormat() { return std::make_shared<RecordFormat>(); }
std::shared_ptr<RecordFormat> CreateRecFormat(const wchar_t* name) {
    return std::make_shared<RecordFormat>(name);
}
std::shared_ptr<RecordFormat> CreateRecFormat(const std::wstring& name) {
    return std::make_shared<RecordFormat>(name);
}
std::shared_ptr<RecordFormat> CreateRecFormat(const StringView& name) {
    return std::make_shared<RecordFormat>(name);
}
// The overloads taking place build in the caller's memory and return a pointer that must not be
// deleted.
RecordFormat* CreateRecordFormat(void* place) { return new (place) RecordFormat(); }
RecordFormat* CreateRecordFormat(void* place, const std::wstring& name) {
    return new (place) RecordFormat(name);
}
RecordFormat* CreateRecordFormat(void* place, const RecordFormat& source) {
    return new (place) RecordFormat(source);
}
// Runs the destructor without freeing memory, as objects built by placement need. An object held
// by a shared_ptr would be destroyed twice.
void DeleteRecordFormat(RecordFormat& format) { format.~RecordFormat(); }

}  // namespace ovra
