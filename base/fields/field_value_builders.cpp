/*
 * Turns a field type known only at run time into construction of the matching FieldValue<T> in
 * memory the caller provides. A table indexed by type number holds the object's size and three
 * functions that build it from a value, from a state word or from another object. The construct
 * functions pick the state bits, look the entry up and call one of the three. Several field types
 * share one T, so a source pointer must point to that held type, not to one of the field type's
 * own width. The storage stays the caller's: it is neither allocated nor freed here.
 */
#include "base/fields/field_value_builders.h"

#include <new>

#include "base/fields/field_exceptions.h"
#include "base/fields/field_value.h"

namespace ovra {
namespace {

// How the value object of one type is built.
struct Builder {
    // Zero marks a type without a value object; FindBuilder relies on this, as a real object's
    // size is never zero.
    std::size_t size = 0;
    // The source is untyped, so nothing checks that it points to the T of this entry.
    FieldData* (*withValue)(void* storage, const void* source, bool not_nullable,
                            bool read_only) = nullptr;
    FieldData* (*withState)(void* storage, uint32_t state) = nullptr;
    FieldData* (*copy)(void* storage, const FieldData& source) = nullptr;
};

// The lambdas capture nothing, which lets them convert to the plain function pointers of Builder.
template <class T>
constexpr Builder BuilderOf() {
    return Builder{
        sizeof(FieldValue<T>),
        [](void* storage, const void* source, bool not_nullable, bool read_only) -> FieldData* {
            return new (storage)
                FieldValue<T>(*static_cast<const T*>(source), not_nullable, read_only);
        },
        [](void* storage, uint32_t state) -> FieldData* {
            return new (storage) FieldValue<T>(state);
        },
        [](void* storage, const FieldData& source) -> FieldData* {
            // Casting a reference makes a source of another held type throw std::bad_cast instead
            // of being copied as the wrong type.
            return new (storage) FieldValue<T>(dynamic_cast<const FieldValue<T>&>(source));
        }};
}

// Entries not assigned in the constructor keep size 0 and count as unsupported, so a new field
// type needs a line here before it can be built.
struct BuilderTable {
    Builder builders[kFieldTypeCount];

    BuilderTable() {
        builders[ftPOINTER] = BuilderOf<void*>();
        builders[ftBOOL] = BuilderOf<bool>();
        // All four integer widths are held as long: a source for ftINT8 must point to a long,
        // since the builder reads a whole one.
        for (FieldType type : {ftINT8, ftINT16, ftINT32, ftINT64})
            builders[type] = BuilderOf<long>();
        // Both floating types are held as double, so a source for ftFLOAT must point to a double
        // as well.
        for (FieldType type : {ftFLOAT, ftDOUBLE}) builders[type] = BuilderOf<double>();
        builders[ftMONEY] = BuilderOf<Decimal>();
        builders[ftSTRING] = BuilderOf<std::wstring>();
        builders[ftFLAGS] = BuilderOf<TriFlags>();
        builders[ftFLAGS_MASK] = BuilderOf<FlagsMask>();
        builders[ftENUM] = BuilderOf<EnumInfo>();
        builders[ftDATE] = BuilderOf<Date>();
        builders[ftTIME] = BuilderOf<Time>();
        builders[ftDATE_TIME] = BuilderOf<DateTime>();
        builders[ftBINARY] = BuilderOf<Binary>();
        builders[ftBLOB] = BuilderOf<BlobInfo>();
        builders[ftLINK] = BuilderOf<LinkInfo>();
        builders[ftUUID] = BuilderOf<boost::uuids::uuid>();
        builders[ftXML] = BuilderOf<XmlInfo>();
        for (FieldType type : {ftINT64_ARRAY, ftINT16_ARRAY, ftINT32_ARRAY})
            builders[type] = BuilderOf<OptArray<long>>();
        builders[ftSTRING_ARRAY] = BuilderOf<OptArray<std::wstring>>();
        builders[ftBOOL_ARRAY] = BuilderOf<OptArray<bool>>();
        builders[ftMONEY_ARRAY] = BuilderOf<OptArray<Decimal>>();
        builders[ftUUID_ARRAY] = BuilderOf<OptArray<boost::uuids::uuid>>();
        builders[ftDATE_ARRAY] = BuilderOf<OptArray<Date>>();
        builders[ftTIME_ARRAY] = BuilderOf<OptArray<Time>>();
        builders[ftDATE_TIME_ARRAY] = BuilderOf<OptArray<DateTime>>();
        for (FieldType type : {ftFLOAT_ARRAY, ftDOUBLE_ARRAY})
            builders[type] = BuilderOf<OptArray<double>>();
        builders[ftOBJECT_ID] = BuilderOf<ObjectId>();
        builders[ftRPC_FILE] = BuilderOf<RpcFile>();
        builders[ftSORTING_LIST] = BuilderOf<std::vector<dbi::ColumnSortParameters>>();
        builders[ftANY_VALUE] = BuilderOf<AnyValue>();
        builders[ftNAVIGATION_RESULT] = BuilderOf<dbi::NavigationResult>();
        builders[ftTIME_INTERVAL] = BuilderOf<TimeInterval>();
        builders[ftTIME_INTERVAL_ARRAY] = BuilderOf<OptArray<TimeInterval>>();
        builders[ftRECORD] = BuilderOf<std::shared_ptr<Record>>();
        builders[ftRECORD_SET] = BuilderOf<std::shared_ptr<RecordSet>>();
        builders[ftNAVIGATION] = BuilderOf<dbi::Navigation>();
    }
};

const Builder* FindBuilder(FieldType type) {
    // Built on the first call and shared afterwards; the language makes this initialization happen
    // once even with concurrent callers.
    static const BuilderTable table;
    // The type may be any number cast to FieldType, so the range is checked before it is used as
    // an index.
    if (type < 0 || type >= kFieldTypeCount) return nullptr;
    const Builder& builder = table.builders[type];
    return builder.size != 0 ? &builder : nullptr;
}

[[noreturn]] void ThrowInvalidBuilderType() {
    detail::ThrowError<InvalidFieldTypeException>(L"Неверный идентификатор типа поля!");
}

// Throws before the storage is touched, so a refused type leaves no half-built object behind.
const Builder& Checked(FieldType type) {
    const Builder* builder = FindBuilder(type);
    if (!builder) ThrowInvalidBuilderType();
    return *builder;
}

// Values that start not set even when they may not be null: nothing sensible stands for a
// missing pointer, record or record set.
bool DefaultIsNotSet(FieldType type) {
    return type == ftPOINTER || type == ftRECORD || type == ftRECORD_SET;
}

// Tested ahead of the table lookup in ConstructNullFieldValue, so asking for a null value of this
// type does not raise the invalid type error.
constexpr FieldType kNullableWithoutValue = static_cast<FieldType>(54);

}  // namespace

// Does not throw for an unsupported type, so a size from here is no proof that the type can be
// built; HasFieldValue tells that.
std::size_t FieldValueSize(FieldType type) {
    const Builder* builder = FindBuilder(type);
    return builder ? builder->size : sizeof(FieldValue<long>);
}

bool HasFieldValue(FieldType type) { return FindBuilder(type) != nullptr; }

namespace detail {

// A source always gives a present value. Without one, a nullable ftINT64 becomes null, a
// not-nullable ftINT64 is present with its default content, and a not-nullable ftRECORD starts not
// set.
FieldData* ConstructFieldValue(void* storage, FieldType type, bool not_nullable, bool read_only,
                               const void* source) {
    if (source) {
        // An untyped pointer has no value to copy from.
        if (type == ftPOINTER) ThrowInvalidBuilderType();
        return Checked(type).withValue(storage, source, not_nullable, read_only);
    }
    // This route can answer a null pointer, for kNullableWithoutValue, so callers must test the
    // result before using it.
    if (!not_nullable) return ConstructNullFieldValue(storage, type, read_only);
    const uint32_t presence = DefaultIsNotSet(type) ? field_state::kNotSet : 0u;
    return Checked(type).withState(storage, field_state::Make(presence, true, read_only));
}

FieldData* ConstructNullFieldValue(void* storage, FieldType type, bool read_only) {
    if (type == kNullableWithoutValue) return nullptr;
    return Checked(type).withState(storage,
                                   field_state::Make(field_state::kNull, false, read_only));
}

// kNullableWithoutValue gets no special treatment here; it goes through the table like the other
// types.
FieldData* ConstructUnsetFieldValue(void* storage, FieldType type, bool not_nullable,
                                    bool read_only) {
    return Checked(type).withState(
        storage, field_state::Make(field_state::kNotSet, not_nullable, read_only));
}

FieldData* CopyFieldValue(void* storage, FieldType type, const FieldData* source) {
    // The type is checked before the source: with both wrong, the caller gets the invalid type
    // error.
    const Builder& builder = Checked(type);
    if (!source)
        ThrowError<UnexpectedNullArgumentException>(L"Значение аргумента не должно быть NULL!");
    return builder.copy(storage, *source);
}

}  // namespace detail
}  // namespace ovra
