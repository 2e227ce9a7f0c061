/*
 * Each form makes its one reader or writer call while a LocaleChanger for "C" is alive.
 */
#include "base/serialization/float_value_forms.h"

#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/text/char_class.h"

namespace ovra {

void ReadValue(const IObjectReader& reader, double& value) {
    LocaleChanger c("C");
    reader.Read(value);
}

void ReadValue(const IObjectReader& reader, float& value) {
    double wide = 0;
    // The double overload sets the locale itself, so none is set here; only the narrowing is left
    // to do.
    ReadValue(reader, wide);
    value = static_cast<float>(wide);
}

void WriteValue(IObjectWriter& writer, double value, const IFldFormat*) {
    LocaleChanger c("C");
    writer.WriteElem(value, IObjectWriter::kDefaultDigits);
}

void WriteValue(IObjectWriter& writer, float value, const IFldFormat*) {
    LocaleChanger c("C");
    writer.WriteElem(value, IObjectWriter::kDefaultDigits);
}

}  // namespace ovra
