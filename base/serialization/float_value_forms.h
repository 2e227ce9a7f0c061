// Floating-point values read from and written to object trees under the "C" locale, so
// that the thread's locale never changes a number's decimal point.
//
//   void Copy(ovra::IObjectWriter& writer, const ovra::IObjectReader& reader) {
//       double d;
//       ovra::ReadValue(reader, d);
//       ovra::WriteValue(writer, 2.5f, nullptr);
//   }
#pragma once

#include "base/process/program_exit_step.h"

namespace ovra {

class IFldFormat;
class IObjectReader;
class IObjectWriter;

// The reader's Read(double&); the float form narrows the result without a range check.
void ReadValue(const IObjectReader& reader, double& value);
void ReadValue(const IObjectReader& reader, float& value);
// The writer's WriteElem with the default digits; the format is not used.
void WriteValue(IObjectWriter& writer, double value, const IFldFormat* format);
void WriteValue(IObjectWriter& writer, float value, const IFldFormat* format);

}  // namespace ovra
