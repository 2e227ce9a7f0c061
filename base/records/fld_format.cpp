/*
 * Implements a field format as a handle on one data object plus a default field bound to the
 * handle. A reset drops the old state, builds the data object that fits the type in caller memory
 * or in the format's own buffer, and then builds the default field. The data may instead belong to
 * another format, and the shared flag then keeps it from being destroyed here. Name, options and
 * extras are reached through Checked or Special, which refuse an uninitialised format or an unfit
 * type. Changes that can alter the type of an existing format open an IntegerTypeWatch before they
 * touch the data.
 */
#include "base/records/fld_format.h"

#include <new>

#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/time.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/field_value_builders.h"
#include "base/fields/money_precision.h"
#include "base/values/uuid.h"

namespace ovra {
namespace {

// These are bit positions in the options, not masks: bit 6 has the value 64 and bit 8 the value
// 256.
constexpr int kDefaultIsNow = 6;
constexpr int kDefaultIsRandomUuid = 8;

[[noreturn]] void ThrowInvalidType() {
    detail::ThrowError<FieldFormatInvalidTypeException>(L"Неверный тип данных для формата поля!");
}

[[noreturn]] void ThrowNotInitialized() {
    detail::ThrowError<InterfaceNotInitializedException>(
        L"Интерфейс поля используется до инициализации!");
}

[[noreturn]] void ThrowNoncopiable() {
    detail::ThrowError<InterfaceNoncopiableException>(
        L"Данные интерфейса защищены от копирования!");
}

// Goes through the unsigned 32-bit type to prevent sign extension: -1 becomes 0xFFFFFFFF, with the
// upper 32 bits clear, instead of 64 set bits.
uint64_t WidenedOptions(int options) { return static_cast<uint32_t>(options); }

// Watches one change of a format, from construction to the end of its scope (a refused reset
// included): fields bound to the format keep their value objects and read their type from it,
// so when it leaves the 64-bit integer types, typed reads must stop taking the integer value
// objects made before as they are.
class IntegerTypeWatch {
public:
    // Records the old state at construction, so the watch has to be declared before Release drops
    // the data.
    explicit IntegerTypeWatch(const FldFormat& format)
        : format_(format), wasInteger_(HoldsLong(format)) {}
    ~IntegerTypeWatch() {
        // Compares the state before with the state after. A change from one 64-bit integer type to
        // another does nothing, while a format left uninitialised counts as having left those
        // types.
        if (wasInteger_ && !HoldsLong(format_)) detail::RetireLongTags();
    }
    IntegerTypeWatch(const IntegerTypeWatch&) = delete;
    IntegerTypeWatch& operator=(const IntegerTypeWatch&) = delete;

private:
    static bool HoldsLong(const FldFormat& format) {
        // The initialisation test is needed because Type answers ftPOINTER for a format without
        // data instead of throwing.
        return format.IsInitialized() && HoldsLongValue(format.Type());
    }

    const FldFormat& format_;
    const bool wasInteger_;
};

}  // namespace

// Works through the virtual accessors, so the other format may be of another implementation,
// unlike in Equal. Names are read only when the types match.
bool IFldFormat::EqualTypeAndName(const IFldFormat& other) const {
    if (this == &other) return true;
    return Type() == other.Type() && Name() == other.Name();
}

FldFormat::FldFormat(const std::wstring& name, FieldType type, uint64_t options) {
    // Reset takes the options as a 32-bit int, so the format starts with 0 and SetOptions then
    // stores the full 64-bit value.
    Reset(StringView(name), type, 0, nullptr, nullptr);
    if (options != 0) SetOptions(options);
}

FldFormat::FldFormat(RecordFormat* owner, StringView name, FieldType type, int options,
                     void* data_memory, void* value_memory)
    : owner_(owner) {
    Reset(name, type, options, data_memory, value_memory);
}

FldFormat::FldFormat(RecordFormat* owner, StringView name, FieldType type, StringView linked_table,
                     int options, void* data_memory, void* value_memory)
    : owner_(owner) {
    Reset(name, type, linked_table, options, data_memory, value_memory);
}

FldFormat::FldFormat(RecordFormat* owner, StringView name, FieldType type,
                     FieldDictionary dictionary, int options, void* data_memory, void* value_memory)
    : owner_(owner) {
    Reset(name, type, std::move(dictionary), options, data_memory, value_memory);
}

FldFormat::FldFormat(RecordFormat* owner, StringView name, FieldType type,
                     std::shared_ptr<const RecordFormat> nested, int options, void* data_memory,
                     void* value_memory)
    : owner_(owner) {
    Reset(name, type, std::move(nested), options, data_memory, value_memory);
}

FldFormat::FldFormat(RecordFormat* owner, StringView name, FieldType type,
                     std::shared_ptr<RecordFormat>&& nested, int options, void* data_memory,
                     void* value_memory)
    : owner_(owner) {
    Reset(name, type, std::move(nested), options, data_memory, value_memory);
}

FldFormat::FldFormat(RecordFormat* owner, StringView name, FieldType type,
                     const PrecisionSetter& precision, int options, void* data_memory,
                     void* value_memory)
    : owner_(owner) {
    Reset(name, type, precision, options, data_memory, value_memory);
}

FldFormat::FldFormat(RecordFormat* owner, const IFldFormat& source, bool copy_data,
                     void* data_memory, bool copy_value, void* value_memory)
    : owner_(owner) {
    ResetFrom(source, copy_data, data_memory, copy_value, value_memory);
}

// Takes over the data without copying it. Moving the buffer keeps its storage address, so data_
// still points at the live object inside it. The source ends up uninitialised, but both formats
// keep the same owner.
FldFormat::FldFormat(FldFormat&& other) noexcept
    : owner_(other.owner_),
      data_(other.data_),
      ownBuffer_(std::move(other.ownBuffer_)),
      shared_(other.shared_),
      default_(std::move(other.default_)) {
    // Without this reset the destructor of the source would destroy the data object a second time.
    other.data_ = nullptr;
    other.ownBuffer_.clear();
    other.shared_ = false;
    // The default field was bound to the source format's address and must now refer to this one.
    RebindDefault();
}

// The owner is not taken over: a format that sits in a record format stays there and receives only
// the content.
FldFormat& FldFormat::operator=(FldFormat&& other) noexcept {
    if (this == &other) return *this;
    // Only this format is watched: record formats move their field formats out of
    // temporaries whenever they grow, and watching the moved-from source would move the tag
    // on every time.
    const IntegerTypeWatch watch(*this);
    // The old data object has to be destroyed before its buffer is replaced by the one moved in.
    Release();
    data_ = other.data_;
    ownBuffer_ = std::move(other.ownBuffer_);
    shared_ = other.shared_;
    default_ = std::move(other.default_);
    other.data_ = nullptr;
    other.ownBuffer_.clear();
    other.shared_ = false;
    RebindDefault();
    return *this;
}

FldFormat::~FldFormat() { Release(); }

// Exchanges contents but leaves each owner in place. Swapping the buffers keeps their storage
// addresses, so the exchanged data pointers stay valid.
void FldFormat::Swap(FldFormat& other) noexcept {
    const IntegerTypeWatch watch(*this);
    // Both sides need a watch, since either of them may lose an integer type in the exchange.
    const IntegerTypeWatch otherWatch(other);
    std::swap(data_, other.data_);
    ownBuffer_.swap(other.ownBuffer_);
    std::swap(shared_, other.shared_);
    default_.Swap(other.default_);
    RebindDefault();
    other.RebindDefault();
}

void FldFormat::RebindDefault() {
    // A format without a default field, such as one of type 10 or 22, has nothing to rebind.
    if (default_.IsInitialized()) default_.SetFormat(this);
}

// Returns the format to the uninitialised state; calling it again on an empty format does no harm.
// The order matters: the default field goes first because it is bound to this format, then the
// data object, and last the buffer the object may live in.
void FldFormat::Release() noexcept {
    default_.Release();
    // Shared data belongs to the format it was taken from. For its own data only the destructor is
    // run, because the memory is the caller's or ownBuffer_'s.
    if (data_ && !shared_) data_->~FldFmtData();
    data_ = nullptr;
    shared_ = false;
    ownBuffer_.clear();
}

// Chooses where the data object goes. Caller memory is used as it is, so it must have room for
// FieldFormatDataSize(type) bytes at a suitable alignment. Call it after Release, since resizing
// the buffer may move its storage.
void* FldFormat::DataPlace(FieldType type, void* data_memory) {
    if (data_memory) return data_memory;
    const std::size_t size = FieldFormatDataSize(type);
    // Rounds up to whole units of the strictest standard alignment. With 16-byte units a size of
    // 100 gives (100 + 15) / 16 = 7 units, or 112 bytes.
    ownBuffer_.resize((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    return ownBuffer_.data();
}

void FldFormat::Adopt(FldFmtData* data) {
    data_ = data;
    shared_ = false;
}

// Makes the default field for the current data, so data_ must be set already. Errors other than
// the refusal caught below pass to the caller and leave the data in place.
void FldFormat::BindDefault(void* value_memory) {
    // Types without a value object (10, 22) have no default; their fields refuse to be
    // made instead.
    if (!HasFieldValue(data_->type)) {
        default_.Release();
        return;
    }
    try {
        default_.Init(*this, value_memory, nullptr);
    } catch (const FieldNotWritableException&) {
        // Fields refuse to give a read-only null money value its precision; such a format
        // simply has no default value.
        default_.Release();
    }
}

void FldFormat::Reset(StringView name, FieldType type, int options, void* data_memory,
                      void* value_memory) {
    const IntegerTypeWatch watch(*this);
    // The old content is gone from here on, so a type refused further down leaves the format
    // uninitialised rather than unchanged.
    Release();
    // Handles the types without given extras, and also types with extras, which then start with
    // the values ConstructFieldFormatData gives them, such as precision 2 for money.
    Adopt(ConstructFieldFormatData(DataPlace(type, data_memory), name.to_string(), type,
                                   WidenedOptions(options)));
    BindDefault(value_memory);
}

void FldFormat::Reset(StringView name, FieldType type, StringView linked_table, int options,
                      void* data_memory, void* value_memory) {
    const IntegerTypeWatch watch(*this);
    Release();
    // Checked before DataPlace, because the class is fixed here and must not be built for a type
    // that Special would later cast differently.
    if (!LinkFormat::Accepts(type)) ThrowInvalidType();
    Adopt(new (DataPlace(type, data_memory)) LinkFormat(
        name.to_string(), type, WidenedOptions(options), linked_table.to_string()));
    BindDefault(value_memory);
}

void FldFormat::Reset(StringView name, FieldType type, FieldDictionary dictionary, int options,
                      void* data_memory, void* value_memory) {
    const IntegerTypeWatch watch(*this);
    Release();
    // Only flags and enumerations pass; the dictionary is moved into the data object, not copied
    // again.
    if (!DictionaryFormat::Accepts(type)) ThrowInvalidType();
    Adopt(new (DataPlace(type, data_memory)) DictionaryFormat(
        name.to_string(), type, WidenedOptions(options), std::move(dictionary)));
    BindDefault(value_memory);
}

void FldFormat::Reset(StringView name, FieldType type, std::shared_ptr<const RecordFormat> nested,
                      int options, void* data_memory, void* value_memory) {
    const IntegerTypeWatch watch(*this);
    Release();
    if (!ovra::NestedFormat::Accepts(type)) ThrowInvalidType();
    auto* data = new (DataPlace(type, data_memory))
        ovra::NestedFormat(name.to_string(), type, WidenedOptions(options));
    // Only the read-only pointer is set, so MutableNestedRecordFormat answers null for a format
    // made this way.
    data->nested = std::move(nested);
    Adopt(data);
    BindDefault(value_memory);
}

void FldFormat::Reset(StringView name, FieldType type, std::shared_ptr<RecordFormat>&& nested,
                      int options, void* data_memory, void* value_memory) {
    const IntegerTypeWatch watch(*this);
    Release();
    if (!ovra::NestedFormat::Accepts(type)) ThrowInvalidType();
    auto* data = new (DataPlace(type, data_memory))
        ovra::NestedFormat(name.to_string(), type, WidenedOptions(options));
    // The read-only pointer is copied before the move; the other way round it would receive a null
    // pointer. Both then share ownership of one record format.
    data->nested = nested;
    data->mutableNested = std::move(nested);
    Adopt(data);
    BindDefault(value_memory);
}

void FldFormat::Reset(StringView name, FieldType type, const PrecisionSetter& precision,
                      int options, void* data_memory, void* value_memory) {
    const IntegerTypeWatch watch(*this);
    Release();
    if (!DecimalFormat::Accepts(type)) ThrowInvalidType();
    auto* data = new (DataPlace(type, data_memory))
        DecimalFormat(name.to_string(), type, WidenedOptions(options));
    // Replaces the precision chosen by type before BindDefault runs, so the default field is made
    // against the final format.
    data->precision = precision.precision;
    Adopt(data);
    BindDefault(value_memory);
}

// Takes over another format either as an own copy of its data or as a pointer to it. The data
// object built by the copy has the source's class, because CopyInto is virtual. The owner of this
// format does not change.
void FldFormat::ResetFrom(const IFldFormat& source, bool copy_data, void* data_memory,
                          bool copy_value, void* value_memory) {
    const IntegerTypeWatch watch(*this);
    Release();
    // The cast throws std::bad_cast for another implementation of the interface. This format has
    // been emptied by then, and it also stays empty when the source is uninitialised.
    const auto& from = dynamic_cast<const FldFormat&>(source);
    const FldFmtData& sourceData = from.Checked();
    if (copy_data) {
        Adopt(sourceData.CopyInto(DataPlace(sourceData.type, data_memory)));
    } else {
        if (!ownBuffer_.empty()) ThrowNoncopiable();
        // Nothing is counted here: the source's data object must outlive this use of it. Setters
        // called on either format write to the same object, so a changed name or option shows in
        // both.
        data_ = const_cast<FldFmtData*>(&sourceData);
        shared_ = true;
    }
    // A source default is taken over and bound to this format; copy_value is passed on to decide
    // how. Without one, a default is built as after a plain reset.
    if (from.default_.IsInitialized())
        default_.InitCopy(from.default_, copy_value, value_memory, this);
    else
        BindDefault(value_memory);
}

void FldFormat::Clear() {
    const IntegerTypeWatch watch(*this);
    Release();
}

// Points this format at the source's data and, unlike ResetFrom, leaves it without a default
// field. The source must keep its data object alive for as long as it is shared.
void FldFormat::ShareData(const IFldFormat& source) {
    const IntegerTypeWatch watch(*this);
    const auto& from = dynamic_cast<const FldFormat&>(source);
    if (!data_ && !ownBuffer_.empty()) ThrowNoncopiable();
    // The source is checked before Release, so an uninitialised source leaves this format as it
    // was.
    const FldFmtData& sourceData = from.Checked();
    Release();
    data_ = const_cast<FldFmtData*>(&sourceData);
    shared_ = true;
}

// The clone copies both data and default and has no owner, so a later SetName on it writes the
// name directly.
std::unique_ptr<IFldFormat> FldFormat::Clone(void* data_memory, void* value_memory) const {
    auto copy = std::make_unique<FldFormat>();
    copy->ResetFrom(*this, true, data_memory, true, value_memory);
    return copy;
}

FldFormat* FldFormat::CloneInto(void* place, void* data_memory, void* value_memory) const {
    // The object lives in the caller's memory, so it is to be ended with DeleteFieldFormat and not
    // with delete.
    return new (place) FldFormat(nullptr, *this, true, data_memory, true, value_memory);
}

void FldFormat::CheckInitialized() const { Checked(); }

void FldFormat::CheckDataNotOwned() const {
    if (OwnsData()) ThrowNoncopiable();
}

// The common gate for access to the data: a format without a data object throws instead of
// following a null pointer.
const FldFmtData& FldFormat::Checked() const {
    if (!data_) ThrowNotInitialized();
    return *data_;
}

FldFmtData& FldFormat::Checked() {
    if (!data_) ThrowNotInitialized();
    return *data_;
}

template <class Data>
const Data& FldFormat::Special() const {
    const FldFmtData& data = Checked();
    // This test is what makes the static_cast valid: the object's class was picked by the same
    // Accepts test when it was built. An unfit type, such as money asked for a dictionary, throws.
    if (!Data::Accepts(data.type)) ThrowInvalidType();
    return static_cast<const Data&>(data);
}

template <class Data>
Data& FldFormat::Special() {
    FldFmtData& data = Checked();
    if (!Data::Accepts(data.type)) ThrowInvalidType();
    return static_cast<Data&>(data);
}

const std::wstring& FldFormat::Name() const { return Checked().name; }

// Writes the name without telling an owning record format; SetName is the entry that takes the
// owner into account.
void FldFormat::SetNameInData(StringView name) { Checked().name = name.to_string(); }

// Does not throw on an uninitialised format, unlike Name and Options.
FieldType FldFormat::Type() const { return data_ ? data_->type : ftPOINTER; }

const uint64_t& FldFormat::Options() const { return Checked().options; }

// Writing through this reference changes the bits alone, while SetOptions also builds the default
// field anew.
uint64_t& FldFormat::OptionsRef() { return Checked().options; }

// Stores the bits first, because the default field is then initialised against the format with its
// new options.
void FldFormat::SetOptions(const uint64_t& options) {
    Checked().options = options;
    // Fresh storage unless the default lives in caller memory, which it keeps.
    void* storage =
        default_.IsInitialized() && !default_.HasOwnData() ? &default_.Value() : nullptr;
    BindDefault(storage);
}

// Sets or clears one bit and leaves the others. With options 5, turning bit 1 on gives 7 and
// turning bit 0 off gives 4. The bit must be 0 to 63, as larger shifts are undefined.
void FldFormat::SetOption(int bit, bool on) {
    uint64_t options = Options();
    // The constant has to be 64 bits wide; a plain int could not reach the bits from 32 up.
    const uint64_t mask = uint64_t{1} << bit;
    options = on ? (options | mask) : (options & ~mask);
    SetOptions(options);
}

bool FldFormat::TestOption(int bit) const { return (Options() >> bit) & 1u; }

// Throws std::bad_cast for another implementation and the initialisation error if either format
// has no data.
bool FldFormat::Equal(const IFldFormat& other) const {
    const auto& that = dynamic_cast<const FldFormat&>(other);
    const FldFmtData& otherData = that.Checked();
    const FldFmtData& data = Checked();
    // Formats that share one data object are equal without a comparison of fields.
    return &data == &otherData || data.Equal(otherData);
}

bool FldFormat::EqualIgnoringOptions(const IFldFormat& other) const {
    const auto& that = dynamic_cast<const FldFormat&>(other);
    const FldFmtData& otherData = that.Checked();
    const FldFmtData& data = Checked();
    return &data == &otherData || data.EqualIgnoringOptions(otherData);
}

const std::wstring& FldFormat::LinkTarget() const { return Special<LinkFormat>().linkedTable; }

void FldFormat::SetLinkedTable(StringView table) {
    Special<LinkFormat>().linkedTable = table.to_string();
}

// Null when the format was made without a nested format; the type itself must be a record or a
// record set.
std::shared_ptr<const RecordFormat> FldFormat::NestedRecordFormat() const {
    return Special<ovra::NestedFormat>().nested;
}

std::shared_ptr<RecordFormat> FldFormat::MutableNestedRecordFormat() const {
    return Special<ovra::NestedFormat>().mutableNested;
}

const FieldDictionary& FldFormat::Dictionary() const {
    return Special<DictionaryFormat>().dictionary;
}

// Replaces the whole dictionary in the data object, so formats sharing that object see the new
// pairs too.
void FldFormat::SetDictionary(FieldDictionary&& dictionary) {
    Special<DictionaryFormat>().dictionary = std::move(dictionary);
}

std::size_t FldFormat::DictionarySize() const { return Dictionary().Size(); }

bool FldFormat::DictionaryEmpty() const { return Dictionary().Empty(); }

void FldFormat::AddDictionaryEntry(int index, StringView name) {
    Special<DictionaryFormat>().dictionary.Insert(index, name.to_string());
}

// Looks up by index and throws when there is no pair for it, naming the field and the index. The
// result refers into the dictionary itself, so it must not be kept across a change of the
// dictionary.
const std::wstring& FldFormat::DictionaryName(int index) const {
    const FieldDictionary& dictionary = Dictionary();
    const auto found = dictionary.FindByKey(index);
    if (found == dictionary.end())
        detail::ThrowError<ValueIsOutOfRangeException>(
            L"В поле \"%1%\" индексу \"%2%\" не соответствует ни одно имя из словаря "
            L"флагов/перечисляемого.",
            Name(), std::to_wstring(index));
    return found->second;
}

// The reverse lookup: from a name to its index, with an error that names the field and the wanted
// name.
int FldFormat::DictionaryIndex(StringView name) const {
    const FieldDictionary& dictionary = Dictionary();
    const std::wstring wanted = name.to_string();
    const auto found = dictionary.FindByValue(wanted);
    if (found == dictionary.end())
        detail::ThrowError<ValueIsOutOfRangeException>(
            L"В поле \"%1%\" имени \"%2%\" не соответствует ни один индекс из словаря "
            L"флагов/перечисляемого.",
            Name(), wanted);
    return found->first;
}

// Answers false for an unknown index, where DictionaryName throws; both still throw if the type
// has no dictionary.
bool FldFormat::HasDictionaryIndex(int index) const { return Dictionary().KeyExists(index); }

bool FldFormat::HasDictionaryName(StringView name) const {
    return Dictionary().ValueExists(name.to_string());
}

void FldFormat::SetPrecision(int precision) {
    auto& data = Special<DecimalFormat>();
    // The value held by the default field is converted before the new precision is stored. If the
    // conversion throws, the format keeps its old precision.
    if (default_.IsInitialized() && default_.ContainsValue())
        detail::SetMoneyPrecision(default_.Value(), data.type, precision);
    data.precision = precision;
}

int FldFormat::Precision() const { return Special<DecimalFormat>().precision; }

void FldFormat::SetDefaultValue(const IField& value, bool copy_value, void* value_memory) {
    Checked();
    // A default that already lives in caller memory stays there unless new memory is given.
    if (!value_memory && default_.IsInitialized() && !default_.HasOwnData())
        value_memory = &default_.Value();
    // Passing this binds the stored default to this format rather than to the format of the given
    // value.
    default_.InitCopy(value, copy_value, value_memory, this);
}

// The option bits are examined before the stored default. With bit 6 set the type alone decides: a
// date answers true and a string false, whatever default is stored.
bool FldFormat::HasDefaultValue() const {
    const FldFmtData& data = Checked();
    if ((data.options >> kDefaultIsNow) & 1u)
        return data.type == ftDATE || data.type == ftTIME || data.type == ftDATE_TIME;
    if ((data.options >> kDefaultIsRandomUuid) & 1u) return data.type == ftUUID;
    return default_.IsInitialized() && !default_.IsNull();
}

// Fills the target from the current moment, a random identifier or the stored default, in that
// order of precedence. The first two are produced anew on each call, so two targets need not get
// equal values.
void FldFormat::ApplyDefaultValue(IField& target) const {
    const FldFmtData& data = Checked();
    if ((data.options >> kDefaultIsNow) & 1u) {
        if (data.type == ftDATE) target.Set(Date::Now());
        if (data.type == ftTIME) target.Set(Time::Now());
        if (data.type == ftDATE_TIME) target.Set(DateTime::Now());
        // Bit 6 ends the matter for other types too: they get nothing, not even the stored
        // default.
        return;
    }
    if (((data.options >> kDefaultIsRandomUuid) & 1u) && data.type == ftUUID) {
        // An uninitialised or read-only target is refused before an identifier is generated.
        if (!target.IsInitialized() || !target.Value().IsWritable())
            detail::ThrowError<FieldNotWritableException>(L"Запрещена запись данных в поле!");
        target.Set(GenerateUUIDRandomDevice());
        return;
    }
    if (!default_.IsInitialized()) return;
    // A default without a value is still assigned over a target that has one. If neither holds a
    // value, the target is left alone.
    if (default_.ContainsValue() || (target.IsInitialized() && target.ContainsValue()))
        target.Assign(default_);
}

std::unique_ptr<IField> FldFormat::CreateDefaultField(void* value_memory) const {
    // The field is bound to this format, which therefore has to outlive it.
    auto field = std::make_unique<Field>(*this, value_memory, nullptr);
    ApplyDefaultValue(*field);
    return field;
}

void FldFormat::SetName(StringView name) {
    // Formats of a record format rename through it so that its name index stays right.
    if (owner_) {
        RenameOwnedField(*owner_, *this, name);
        return;
    }
    SetNameInData(name);
}

// The factories below create formats without an owner. Those returning a unique_ptr allocate the
// format object on the heap, whereas data_memory and value_memory still place its data and default
// where the caller asks.
std::unique_ptr<IFldFormat> CreateFieldFormat() { return std::make_unique<FldFormat>(); }

// The place must be large enough and aligned for an FldFormat; the format starts uninitialised, so
// most accessors throw until it is reset.
IFldFormat* CreateFieldFormat(void* place) { return new (place) FldFormat(); }

std::unique_ptr<IFldFormat> CreateFieldFormat(const std::wstring& name, FieldType type, int options,
                                              void* data_memory, void* value_memory) {
    return std::make_unique<FldFormat>(nullptr, StringView(name), type, options, data_memory,
                                       value_memory);
}

std::unique_ptr<IFldFormat> CreateFieldFormat(const wchar_t* name, FieldType type, int options,
                                              void* data_memory, void* value_memory) {
    return std::make_unique<FldFormat>(nullptr, StringView(name), type, options, data_memory,
                                       value_memory);
}

// Three separate blocks may be involved: the format object in place, its data and its default
// value. Null for either of the last two leaves the storage to the format.
IFldFormat* CreateFieldFormat(void* place, const wchar_t* name, FieldType type, int options,
                              void* data_memory, void* value_memory) {
    return new (place)
        FldFormat(nullptr, StringView(name), type, options, data_memory, value_memory);
}

std::unique_ptr<IFldFormat> CreateFieldFormat(const std::wstring& name, FieldType type,
                                              const std::wstring& linked_table, int options,
                                              void* data_memory, void* value_memory) {
    return std::make_unique<FldFormat>(nullptr, StringView(name), type, StringView(linked_table),
                                       options, data_memory, value_memory);
}

std::unique_ptr<IFldFormat> CreateFieldFormat(const std::wstring& name, FieldType type,
                                              FieldDictionary dictionary, int options,
                                              void* data_memory, void* value_memory) {
    return std::make_unique<FldFormat>(nullptr, StringView(name), type, std::move(dictionary),
                                       options, data_memory, value_memory);
}

std::unique_ptr<IFldFormat> CreateFieldFormat(const std::wstring& name, FieldType type,
                                              std::shared_ptr<const RecordFormat> nested,
                                              int options, void* data_memory, void* value_memory) {
    // Moving the pointer passes ownership on without another change of the reference count; the
    // nested format stays read-only through this route.
    return std::make_unique<FldFormat>(nullptr, StringView(name), type, std::move(nested), options,
                                       data_memory, value_memory);
}

std::unique_ptr<IFldFormat> CreateFieldFormat(const IFldFormat& source, bool copy_data,
                                              void* data_memory, bool copy_value,
                                              void* value_memory) {
    // With copy_data false the new format only points at the source's data, so the source has to
    // outlive it.
    return std::make_unique<FldFormat>(nullptr, source, copy_data, data_memory, copy_value,
                                       value_memory);
}

IFldFormat* CreateFieldFormat(void* place, const IFldFormat& source, bool copy_data,
                              void* data_memory, bool copy_value, void* value_memory) {
    return new (place) FldFormat(nullptr, source, copy_data, data_memory, copy_value, value_memory);
}

// Runs the destructor and frees no memory, which suits formats built in a caller's place. On a
// format held by a unique_ptr it would lead to a second destruction.
void DeleteFieldFormat(IFldFormat& format) { format.~IFldFormat(); }

}  // namespace ovra
