// ovra::IFldFormat, the format of one field: its name, its ovra::FieldType, a 64-bit word of
// option bits and the extras of money (precision) and of flags and enumerations (a
// dictionary of names). ovra::FldFormat is its implementation.
//
//   ovra::FldFormat format(L"Сумма", ovra::ftMONEY, ovra::foVALUE_ONLY);
//   format.SetPrecision(4);
//   ovra::Field field(format, nullptr, nullptr);   // not nullable, zero with 4 digits
//
// Option bits: 0 foVALUE_ONLY (never null), 2 primary key, 3 and 7 hierarchy field,
// 4 read-only, 5 new values start not set, 6 default is the current date or time, 8 default
// is a random UUID, 12 string field named "Текст", 13 date-times without time zone, 14 money
// exchanged as text.
// This is the part of field formats that fields use; record formats own them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/config/bi_map.h"
#include "base/fields/field_type.h"

namespace ovra {

inline constexpr uint64_t foVALUE_ONLY = 1u << 0;

class IFldFormat {
public:
    virtual ~IFldFormat() = default;

    // Whether the format has its data; every other query needs it and raises
    // InterfaceNotInitializedException "Интерфейс поля используется до инициализации!"
    // without it.
    virtual bool IsInitialized() const = 0;
    virtual FieldType Type() const = 0;
    virtual const std::wstring& Name() const = 0;
    virtual uint64_t Options() const = 0;
    // The fractional digits of money (9) and money arrays (41); FieldFormatInvalidTypeException
    // "Неверный тип данных для формата поля!" for other types.
    virtual int Precision() const = 0;
    // The (index, name) entries of flags (12) and enumerations (14); the same error for
    // other types.
    virtual const BiMap<int, std::wstring>& Dictionary() const = 0;

    // Option bit 0: the value may not be null.
    bool IsNotNullable() const { return (Options() & foVALUE_ONLY) != 0; }
    // Option bit 4: the value may not be written.
    bool IsReadOnly() const { return (Options() & (1u << 4)) != 0; }
    // Option bit 5: without a default the value starts not set rather than null.
    bool StartsNotSet() const { return (Options() & (1u << 5)) != 0; }
    // The dictionary index of a name (types 12 and 14); a missing name raises
    // ValueIsOutOfRangeException.
    int IndexByName(const std::wstring& name) const;
    // True when both are the same object or have equal types and names.
    bool EqualTypeAndName(const IFldFormat& other) const;
};

class FldFormat : public IFldFormat {
public:
    // A format without data.
    FldFormat() = default;
    FldFormat(const std::wstring& name, FieldType type, uint64_t options);

    bool IsInitialized() const override { return data_ != nullptr; }
    FieldType Type() const override;
    const std::wstring& Name() const override;
    uint64_t Options() const override;
    int Precision() const override;
    const BiMap<int, std::wstring>& Dictionary() const override;

    // Money precision, 2 unless set; FieldFormatInvalidTypeException for other types.
    void SetPrecision(int precision);
    // Takes the dictionary over; FieldFormatInvalidTypeException unless flags or enumeration.
    void SetDictionary(BiMap<int, std::wstring>&& dictionary);

private:
    struct Data {
        std::wstring name;
        FieldType type;
        uint64_t options;
        int precision = 2;
        BiMap<int, std::wstring> dictionary;
    };
    const Data& Checked() const;

    std::shared_ptr<Data> data_;
};

}  // namespace ovra
