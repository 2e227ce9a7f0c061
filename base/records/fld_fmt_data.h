// ovra::FldFmtData, the data of an initialised field format (name, type, option bits), and
// the classes that add the extras of some types: ovra::LinkFormat (23: the linked table),
// ovra::DecimalFormat (9 and 41: the money precision), ovra::DictionaryFormat (12 and 14:
// index and name pairs) and ovra::NestedFormat (20 and 21: the nested record format).
//
//   void* block = ::operator new(ovra::FieldFormatDataSize(ovra::ftMONEY));
//   ovra::FldFmtData* data = ovra::ConstructFieldFormatData(block, L"Сумма", ovra::ftMONEY, 0);
//
// Comparisons check the type first, so the extras are only compared between objects of one
// class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/config/bi_map.h"
#include "base/fields/field_type.h"

namespace ovra {

class RecordFormat;

// The (index, name) pairs of flags and enumerations, kept in their order.
using FieldDictionary = BiMap<int, std::wstring>;

class FldFmtData {
public:
    FldFmtData(std::wstring name, FieldType type, uint64_t options)
        : name(std::move(name)), type(type), options(options) {}
    virtual ~FldFmtData() = default;

    // Same type, same name (character by character) and same options.
    virtual bool Equal(const FldFmtData& other) const;
    // Same type and name.
    virtual bool EqualIgnoringOptions(const FldFmtData& other) const;
    // A copy of this object built in `place` (room for FieldFormatDataSize(type)).
    virtual FldFmtData* CopyInto(void* place) const;

    std::wstring name;
    FieldType type;
    uint64_t options;
};

class LinkFormat : public FldFmtData {
public:
    LinkFormat(std::wstring name, FieldType type, uint64_t options, std::wstring table)
        : FldFmtData(std::move(name), type, options), linkedTable(std::move(table)) {}
    // The types whose formats carry this data.
    static bool Accepts(FieldType type) { return type == ftLINK; }
    bool Equal(const FldFmtData& other) const override;
    bool EqualIgnoringOptions(const FldFmtData& other) const override;
    FldFmtData* CopyInto(void* place) const override;

    std::wstring linkedTable;
};

class DecimalFormat : public FldFmtData {
public:
    // Precision 2 for money (9), -1 (none fixed) for money arrays (41).
    DecimalFormat(std::wstring name, FieldType type, uint64_t options)
        : FldFmtData(std::move(name), type, options), precision(type == ftMONEY ? 2 : -1) {}
    static bool Accepts(FieldType type) { return type == ftMONEY || type == ftMONEY_ARRAY; }
    bool Equal(const FldFmtData& other) const override;
    bool EqualIgnoringOptions(const FldFmtData& other) const override;
    FldFmtData* CopyInto(void* place) const override;

    int precision;
};

class DictionaryFormat : public FldFmtData {
public:
    DictionaryFormat(std::wstring name, FieldType type, uint64_t options,
                     FieldDictionary dictionary = {})
        : FldFmtData(std::move(name), type, options), dictionary(std::move(dictionary)) {}
    static bool Accepts(FieldType type) { return type == ftFLAGS || type == ftENUM; }
    // Pairs compared place by place: order matters.
    bool Equal(const FldFmtData& other) const override;
    bool EqualIgnoringOptions(const FldFmtData& other) const override;
    FldFmtData* CopyInto(void* place) const override;

    FieldDictionary dictionary;
};

// The nested formats are not compared; a copy keeps only the read-only pointer.
class NestedFormat : public FldFmtData {
public:
    using FldFmtData::FldFmtData;
    static bool Accepts(FieldType type) { return type == ftRECORD || type == ftRECORD_SET; }
    FldFmtData* CopyInto(void* place) const override;

    std::shared_ptr<const RecordFormat> nested;
    std::shared_ptr<RecordFormat> mutableNested;
};

// Carries a money precision to the FldFormat constructor that record formats use.
struct PrecisionSetter {
    int precision;
};

// The size of the data object of a type 0..59; FieldFormatInvalidTypeException "Неверный тип
// данных для формата поля!" for 60 and above (and below 0).
std::size_t FieldFormatDataSize(FieldType type);
// Builds the data object of the type's class in `place`: money precision by type, empty link
// table, dictionary and nested pointers. The same error for a refused type.
FldFmtData* ConstructFieldFormatData(void* place, std::wstring name, FieldType type,
                                     uint64_t options);

}  // namespace ovra
