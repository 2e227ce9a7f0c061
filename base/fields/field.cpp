/*
 * Manages the life of a field's value object: it is built from a bare type, a format or another
 * field, and destroyed according to who owns its block. Init and InitCopy first drop the old
 * value, then build the new one in the caller's storage or in a block allocated here, and write
 * the format word last. That word holds either a type code or a format address, and two flags tell
 * an owned block from a borrowed value. State changes and stream transfers go through Checked,
 * which throws when there is no value object.
 */
#include "base/fields/field.h"

#include <new>

#include "base/fields/field_exceptions.h"
#include "base/fields/field_value.h"
#include "base/fields/field_value_builders.h"
#include "base/fields/money_precision.h"
#include "base/records/fld_format.h"

namespace ovra {
namespace {

// Name() returns a reference, so the placeholder has to be a static that outlives the call.
const std::wstring& UnnamedFieldName() {
    static const std::wstring name(L"поле без имени");
    return name;
}

// The value block of a field that allocates its own, freed unless released.
class OwnedStorage {
public:
    explicit OwnedStorage(FieldType type) : block_(::operator new(FieldValueSize(type))) {}
    ~OwnedStorage() { ::operator delete(block_); }
    OwnedStorage(const OwnedStorage&) = delete;
    OwnedStorage& operator=(const OwnedStorage&) = delete;
    void* get() const { return block_; }
    // Clears the pointer as it hands the block over, so the destructor then deletes null, which
    // does nothing.
    void* release() {
        void* block = block_;
        block_ = nullptr;
        return block;
    }

private:
    void* block_;
};

// The reference form of dynamic_cast throws std::bad_cast when the source is some other
// implementation of IField.
const Field& AsField(const IField& field) { return dynamic_cast<const Field&>(field); }

}  // namespace

std::size_t IField::Hash() const { return Value().Hash(); }

Field::Field(FieldType type, bool not_nullable) : formatOrType_(static_cast<uintptr_t>(type)) {
    // The code is checked before it is used to size a block. Rejecting kFieldTypeCount itself
    // keeps the stored word below the point where HasFormat takes it for an address.
    if (type < 0 || type >= kFieldTypeCount)
        detail::ThrowError<InvalidFieldTypeException>(L"Неверный идентификатор типа поля!");
    OwnedStorage storage(type);
    value_ = not_nullable ? detail::ConstructFieldValue(storage.get(), type, true, false, nullptr)
                          : detail::ConstructNullFieldValue(storage.get(), type, false);
    // Without a value object the block is not released, so the guard frees it on return; the same
    // happens if construction throws.
    if (value_) {
        storage.release();
        ownsStorage_ = true;
    }
}

Field::Field(const IFldFormat& format, void* storage, const void* default_value) {
    Init(format, storage, default_value);
}

Field::Field(const IField& source, bool deep, void* storage, const IFldFormat* format) {
    InitCopy(source, deep, storage, format);
}

// Takes the value over with its ownership flags unchanged, so a borrowed value stays borrowed. The
// source must end up empty, or both destructors would destroy the same object.
Field::Field(Field&& other) noexcept
    : formatOrType_(other.formatOrType_),
      ownsStorage_(other.ownsStorage_),
      borrowsValue_(other.borrowsValue_) {
    value_ = other.value_;
    other.formatOrType_ = 0;
    other.value_ = nullptr;
    other.ownsStorage_ = false;
    other.borrowsValue_ = false;
}

Field& Field::operator=(Field&& other) noexcept {
    if (this != &other) {
        // Releasing first means the swap gives the source an empty state instead of this field's
        // old value.
        Release();
        Swap(other);
    }
    return *this;
}

Field::~Field() { Release(); }

void Field::Swap(Field& other) noexcept {
    std::swap(formatOrType_, other.formatOrType_);
    std::swap(value_, other.value_);
    std::swap(ownsStorage_, other.ownsStorage_);
    std::swap(borrowsValue_, other.borrowsValue_);
}

void Field::Release() noexcept {
    DropValue(nullptr);
    formatOrType_ = 0;
}

// Handles three cases: a borrowed value is only forgotten, a value in the caller's storage is
// destroyed but its memory kept, and a value in an owned block is destroyed and the block freed.
// Both flags are false afterwards, which Init and InitCopy rely on.
void* Field::DropValue(void* storage) noexcept {
    if (value_ && borrowsValue_) {
        value_ = nullptr;
    } else if (value_) {
        // The address is kept because value_ is cleared before the block is freed.
        void* block = value_;
        value_->~FieldData();
        value_ = nullptr;
        if (ownsStorage_) {
            ::operator delete(block);
            // The caller may have passed this field's own block as the new storage. It has just
            // been freed, so null is returned and the caller of DropValue allocates a fresh one.
            if (storage == block) storage = nullptr;
        }
    }
    ownsStorage_ = false;
    borrowsValue_ = false;
    return storage;
}

void Field::ThrowNotInitialized() {
    detail::ThrowError<InterfaceNotInitializedException>(
        L"Интерфейс поля используется до инициализации!");
}

void Field::Init(const IFldFormat& format, void* storage, const void* default_value) {
    if (!format.IsInitialized()) ThrowNotInitialized();
    // The format is checked and its type read before the old value is dropped, so an uninitialized
    // format leaves the field as it was.
    const FieldType type = format.Type();
    storage = DropValue(storage);
    // Stays zero until the new value is complete, so a throw below cannot leave a format address
    // on a field without a value.
    formatOrType_ = 0;
    const bool notNullable = format.IsNotNullable();
    const bool readOnly = format.IsReadOnly();
    // Guards a block allocated here until the field takes it over; every earlier exit, by return
    // or by exception, frees it.
    std::unique_ptr<OwnedStorage> owned;
    if (!storage) {
        owned = std::make_unique<OwnedStorage>(type);
        storage = owned->get();
    }
    // An explicit default wins over StartsNotSet: the unset state is built only when no default
    // was passed.
    FieldData* value =
        !default_value && format.StartsNotSet()
            ? detail::ConstructUnsetFieldValue(storage, type, notNullable, readOnly)
            : detail::ConstructFieldValue(storage, type, notNullable, readOnly, default_value);
    if (!value) return;  // a nullable type 54: no value object, owned storage freed
    // Published early because ApplyMoneyPrecision works on value_. The ownership flag is still
    // false here, so a failure is undone by the handler, which destroys the object, and by the
    // guard, which frees the block.
    value_ = value;
    try {
        ApplyMoneyPrecision(format);
    } catch (...) {
        // Leaves the field without a value object rather than with a half-made one.
        value_->~FieldData();
        value_ = nullptr;
        throw;
    }
    if (owned) {
        owned->release();
        ownsStorage_ = true;
    }
    formatOrType_ = reinterpret_cast<uintptr_t>(&format);
}

void Field::ApplyMoneyPrecision(const IFldFormat& format) {
    const FieldType type = format.Type();
    if ((type != ftMONEY && type != ftMONEY_ARRAY) || value_->IsNotSet()) return;
    const int precision = format.Precision();
    // A null value keeps its state; the precision still goes to the content underneath, which
    // is a write.
    if (!value_->HasValue() && !value_->IsWritable())
        detail::ThrowError<FieldNotWritableException>(L"Запрещена запись данных в поле!");
    detail::SetMoneyPrecision(*value_, type, precision);
}

void Field::InitCopy(const IField& source, bool deep, void* storage, const IFldFormat* format) {
    storage = DropValue(storage);
    formatOrType_ = 0;
    const Field& from = AsField(source);
    // A shallow copy shares the source's value object and format word, so the source must keep
    // that object alive while this field uses it. A source without a value gives an empty field
    // that borrows nothing.
    if (!deep) {
        value_ = from.value_;
        formatOrType_ = from.formatOrType_;
        borrowsValue_ = value_ != nullptr;
        return;
    }
    if (!from.value_) ThrowNotInitialized();
    // The block is sized and the value copied by the source's type, even when a different format
    // is passed in.
    const FieldType type = from.Type();
    std::unique_ptr<OwnedStorage> owned;
    if (!storage) {
        owned = std::make_unique<OwnedStorage>(type);
        storage = owned->get();
    }
    value_ = detail::CopyFieldValue(storage, type, from.value_);
    if (owned) {
        owned->release();
        ownsStorage_ = true;
    }
    // A new format goes through SetFormat, which may have to drop the long tag; the source's own
    // word already matches the copied value and is taken as it is.
    if (format)
        SetFormat(format);
    else
        formatOrType_ = from.formatOrType_;
}

std::unique_ptr<IField> Field::Clone(void* storage) const {
    // Called only for its exception: a field without a value object cannot be cloned.
    Checked();
    auto clone = std::make_unique<Field>();
    clone->InitCopy(*this, true, storage, nullptr);
    return clone;
}

// The two addresses serve different objects: place receives the Field itself, storage its value.
// With null storage the clone allocates and owns its value block.
IField* Field::Clone(void* place, void* storage) const {
    Checked();
    return CreateField(place, *this, true, storage, nullptr);
}

StringView Field::GetName() const { return StringView(Name()); }

// A field without a value object is not null: this and ContainsValue both answer false for it,
// while IsValueNotSet answers true.
bool Field::IsNull() const { return value_ && !value_->HasValue(); }

std::size_t Field::ValueSize() const { return FieldValueSize(Type()); }

// A null format stores zero, which reads as a bare type code, and also makes the value forget its
// long tag.
void Field::SetFormat(const IFldFormat* format) {
    formatOrType_ = reinterpret_cast<uintptr_t>(format);
    // An integer value object under a format of another type is read through that type.
    if (value_ && !(format && format->IsInitialized() && HoldsLongValue(format->Type())))
        value_->ForgetLongTag();
}

FieldType Field::Type() const {
    Checked();
    if (!HasFormat()) return static_cast<FieldType>(formatOrType_);
    const IFldFormat* format = FormatPointer();
    // A format that is attached but not initialized has no type to report, so ftPOINTER stands in
    // for it.
    return format->IsInitialized() ? format->Type() : ftPOINTER;
}

const IFldFormat& Field::Format() const {
    Checked();
    if (!HasFormat()) throw Exception(-1, L"Field \"" + Name() + L"\" has no field format");
    return *FormatPointer();
}

const std::wstring& Field::Name() const {
    Checked();
    return HasFormat() ? FormatPointer()->Name() : UnnamedFieldName();
}

bool Field::IsNotNullable() const { return value_ && value_->IsNotNullable(); }
bool Field::IsReadOnly() const { return value_ && value_->IsReadOnly(); }
bool Field::IsValueNotSet() const { return !value_ || value_->IsNotSet(); }
bool Field::ContainsValue() const { return value_ && value_->HasValue(); }

// Passes two tests before writing: the field's not-nullable flag, whose error names the field, and
// then the value object's own consent. ForceNull skips both.
void Field::SetNull() {
    FieldData& value = Checked();
    AssertNullable();
    if (!value.MayBeSetNull())
        detail::ThrowError<FieldNotNullableException>(L"Поле нельзя задать NULL-значением!");
    value.SetNull();
}

void Field::MarkValueSet() { Checked().MarkSet(); }
void Field::MarkValueNotSet() { Checked().MarkNotSet(); }
void Field::ReadFrom(std::istream& in) { Checked().ReadFrom(in); }
void Field::ReadFrom(std::wistream& in) { Checked().ReadFrom(in); }

void Field::Sort(bool unique) {
    // Unlike the stream and marking calls, sorting a field without a value object does nothing
    // instead of throwing.
    if (value_) value_->Sort(unique);
}

std::streamoff Field::WriteTo(std::ostream& out) const { return Checked().WriteTo(out); }

void Field::ForceNull() { Checked().SetNull(); }

void Field::AssertHasValue() const {
    // The test of ContainsValue written out: it runs before every typed read.
    if (!value_ || !value_->HasValue())
        detail::ThrowError<FieldReadNullException>(
            L"Ошибка! Произошла попытка доступа к данным поля содержащего неопределённое либо "
            L"NULL-значение! Поле: \"%1%\" содержит NULL либо не инициализировано!",
            Name());
}

// Passes when there is no value object; SetNull has already ruled that case out through Checked.
void Field::AssertNullable() const {
    if (value_ && value_->IsNotNullable())
        detail::ThrowError<FieldNotNullableException>(
            L"Ошибка! Произошла попытка присвоить NULL-значение полю \"%1%\"! Данному полю "
            L"запрещено присваивать NULL!",
            Name());
}

void Field::AssertCopiableByReference() const {
    // Only an owned block forbids sharing. A value in the caller's storage, or one that is itself
    // borrowed, passes.
    if (ownsStorage_)
        detail::ThrowError<InterfaceNoncopiableException>(
            L"Ошибка! Объект поля \"%1%\" содержит свой объём данных и не поддерживает "
            L"копирование по ссылке! Используйте клонирование объекта: IField::Clone()",
            Name());
}

void Field::AssertType(FieldType expected) const {
    const FieldType type = Type();
    // Accepts any type of the same family, whereas the overload with two types demands an exact
    // match with one of them.
    if (IsSameFieldFamily(type, expected)) return;
    detail::ThrowError<FieldTypeMismatchException>(
        L"Ошибка! Поле \"%1%\" имеет тип %2% отличный от %3%! Вы пытаетесь работать с "
        L"неправильным типом поля!",
        Name(), FieldTypeName(type), FieldTypeName(expected));
}

void Field::AssertType(FieldType first, FieldType second) const {
    const FieldType type = Type();
    if (type == first || type == second) return;
    detail::ThrowError<FieldTypeMismatchException>(
        L"Ошибка! Поле \"%1%\" имеет тип %2% отличный от типа \"%3%\" и типа \"%4%\"! Вы "
        L"пытаетесь работать с неправильным типом поля!",
        Name(), FieldTypeName(type), FieldTypeName(first), FieldTypeName(second));
}

std::unique_ptr<IField> CreateField() { return std::make_unique<Field>(); }

std::unique_ptr<IField> CreateField(FieldType type) { return CreateField(type, false); }

std::unique_ptr<IField> CreateField(FieldType type, bool not_nullable) {
    return std::make_unique<Field>(type, not_nullable);
}

std::unique_ptr<IField> CreateField(const IFldFormat& format, void* storage,
                                    const void* default_value) {
    return std::make_unique<Field>(format, storage, default_value);
}

std::unique_ptr<IField> CreateField(const IField& source, bool deep, void* storage,
                                    const IFldFormat* format) {
    return std::make_unique<Field>(source, deep, storage, format);
}

// Placement new allocates nothing for the field, so the result must end with DeleteField, not with
// delete.
IField* CreateField(void* place) { return new (place) Field(); }

IField* CreateField(void* place, const IFldFormat& format, void* storage,
                    const void* default_value) {
    return new (place) Field(format, storage, default_value);
}

IField* CreateField(void* place, const IField& source, bool deep, void* storage,
                    const IFldFormat* format) {
    return new (place) Field(source, deep, storage, format);
}

// The virtual destructor reaches Field, whose Release also frees a value block the field owns.
void DeleteField(IField& field) { field.~IField(); }

}  // namespace ovra
