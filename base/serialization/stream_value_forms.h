// Standard string streams as values of the object tree: a byte stream is one binary value;
// a wide stream is its text in UTF-8, as one binary value.
//
//   void Send(ovra::IObjectWriter& writer) {
//       std::stringstream bytes("abc");
//       ovra::WriteValue(writer, bytes, nullptr);
//   }
#pragma once

#include <sstream>

#include "base/process/program_exit_step.h"

namespace ovra {

class IFldFormat;
class IObjectReader;
class IObjectWriter;

// The format is not used.
void WriteValue(IObjectWriter& writer, const std::stringstream& value, const IFldFormat* format);
// Replaces the stream's content with the bytes of the binary value.
void ReadValue(const IObjectReader& reader, std::stringstream& value);

// Text the UTF-8 encoder refuses throws ovra::Exception; nothing is written then.
void WriteValue(IObjectWriter& writer, const std::wstringstream& value, const IFldFormat* format);
// Replaces the stream's text with the decoded bytes; bytes that are not UTF-8 throw.
void ReadValue(const IObjectReader& reader, std::wstringstream& value);

}  // namespace ovra
