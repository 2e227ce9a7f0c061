// Paging values in the object format: a navigation travels as the record of its parameters,
// a navigation result as a boolean (is there a next page), an unsigned count, or
// {"before": bool, "after": bool}.
//
//   void Send(ovra::IObjectWriter& writer, const ovra::dbi::NavigationResult& result) {
//       ovra::Serialization<ovra::dbi::NavigationResult>::Write(writer, result);
//   }
//
// A multi-root result travels as a record set of its roots: "id" (a number, text or object
// id, as the roots' keys are) and a dynamic "nav_result" holding each root's result in the
// forms above. A multi-root navigation is written as the record-set object of its roots'
// paging records (bl::CreateMultiNavigationParam) and read back from it.
#pragma once

#include "base/records/navigation.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/record_format_parser.h"
#include "base/serialization/serialization.h"
#include "base/values/navigation_result.h"

namespace ovra {

template <>
struct Serialization<dbi::NavigationResult> {
    // A result of kind nrNONE is null.
    static void Write(IObjectWriter& writer, const dbi::NavigationResult& result);
    // A scalar "true"/"false" or an unsigned count (else DeStringifyError), or the
    // before/after object. Any other value throws ovra::Exception "Неожиданный тип объекта
    // сериализации при чтении результата навигации" (logged). The target changes only when the
    // read succeeds.
    static void Read(const IObjectReader& reader, dbi::NavigationResult& result);
};

template <>
struct Serialization<dbi::Navigation> {
    // Null for a null navigation, else the record of its parameters.
    static void Write(IObjectWriter& writer, const dbi::Navigation& navigation);
    // Null gives a default navigation; an object is read as the parameters' record, or as the
    // roots' record set of a multi-root navigation. Another
    // value throws ovra::Exception "Параметр "Навигация" не является объектом!" (logged).
    static void Read(const IObjectReader& reader, dbi::Navigation& navigation);
};

namespace detail {

// The navigation reader over one table of numbered formats, shared with the outer object.
void ReadNavigationValue(const IObjectReader& reader, dbi::Navigation& navigation,
                         RecordFormatCache& cache);

}  // namespace detail
}  // namespace ovra
