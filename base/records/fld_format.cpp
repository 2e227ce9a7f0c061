#include "base/records/fld_format.h"

#include "base/fields/field_exceptions.h"

namespace ovra {
namespace {

bool HasDictionary(FieldType type) { return type == ftFLAGS || type == ftENUM; }
bool HasPrecision(FieldType type) { return type == ftMONEY || type == ftMONEY_ARRAY; }

[[noreturn]] void ThrowInvalidType() {
    detail::ThrowError<FieldFormatInvalidTypeException>(L"Неверный тип данных для формата поля!");
}

}  // namespace

int IFldFormat::IndexByName(const std::wstring& name) const {
    if (!HasDictionary(Type())) ThrowInvalidType();
    const auto& dictionary = Dictionary();
    const auto found = dictionary.FindByValue(name);
    if (found == dictionary.end())
        detail::ThrowError<ValueIsOutOfRangeException>(
            L"В поле \"%1%\" имени \"%2%\" не соответствует ни один индекс из словаря "
            L"флагов/перечисляемого.",
            Name(), name);
    return found->first;
}

bool IFldFormat::EqualTypeAndName(const IFldFormat& other) const {
    if (this == &other) return true;
    return Type() == other.Type() && Name() == other.Name();
}

FldFormat::FldFormat(const std::wstring& name, FieldType type, uint64_t options)
    : data_(std::make_shared<Data>(Data{name, type, options, 2, {}})) {}

const FldFormat::Data& FldFormat::Checked() const {
    if (!data_)
        detail::ThrowError<InterfaceNotInitializedException>(
            L"Интерфейс поля используется до инициализации!");
    return *data_;
}

FieldType FldFormat::Type() const { return Checked().type; }
const std::wstring& FldFormat::Name() const { return Checked().name; }
uint64_t FldFormat::Options() const { return Checked().options; }

int FldFormat::Precision() const {
    if (!HasPrecision(Checked().type)) ThrowInvalidType();
    return data_->precision;
}

const BiMap<int, std::wstring>& FldFormat::Dictionary() const {
    if (!HasDictionary(Checked().type)) ThrowInvalidType();
    return data_->dictionary;
}

void FldFormat::SetPrecision(int precision) {
    if (!HasPrecision(Checked().type)) ThrowInvalidType();
    data_->precision = precision;
}

void FldFormat::SetDictionary(BiMap<int, std::wstring>&& dictionary) {
    if (!HasDictionary(Checked().type)) ThrowInvalidType();
    data_->dictionary = std::move(dictionary);
}

}  // namespace ovra
