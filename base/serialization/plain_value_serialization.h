// The object-tree images of the simple value types: identifiers, links, enumerations and XML
// as one scalar, byte blocks as one binary value, and a text in a named encoding as
// [encoding name, bytes].
//
//   void Copy(ovra::IObjectWriter& writer, const ovra::IObjectReader& reader) {
//       boost::uuids::uuid id{};
//       ovra::Serialization<boost::uuids::uuid>::Write(writer, id);   // 36 characters
//       ovra::Binary blob;
//       ovra::Serialization<ovra::Binary>::Read(reader, blob);
//   }
#pragma once

#include <boost/uuid/uuid.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/fields/record_view.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/serialization.h"
#include "base/text/encoding.h"
#include "base/values/binary.h"
#include "base/values/tagged_values.h"
#include "base/values/xml_info.h"

namespace ovra {

template <>
struct Serialization<boost::uuids::uuid> {
    // The 36-character lower-case text with hyphens.
    static void Write(IObjectWriter& writer, const boost::uuids::uuid& value);
    // A text that is no UUID throws ovra::Exception.
    static void Read(const IObjectReader& reader, boost::uuids::uuid& value);
};

template <>
struct Serialization<LinkInfo> {
    static void Write(IObjectWriter& writer, const LinkInfo& value);
    static void Read(const IObjectReader& reader, LinkInfo& value);
};

template <>
struct Serialization<EnumInfo> {
    static void Write(IObjectWriter& writer, const EnumInfo& value);
    // Keeps the low 32 bits of the integer read.
    static void Read(const IObjectReader& reader, EnumInfo& value);
};

template <>
struct Serialization<XmlInfo> {
    static void Write(IObjectWriter& writer, const XmlInfo& value);
    static void Read(const IObjectReader& reader, XmlInfo& value);
};

template <>
struct Serialization<Binary> {
    static void Write(IObjectWriter& writer, const Binary& value);
    // Replaces the content with all bytes of the binary value.
    static void Read(const IObjectReader& reader, Binary& value);
};

// Byte vectors travel as ovra::Binary, through the writer's or reader's custom form of
// ovra::Binary where offered.
template <>
struct Serialization<std::vector<unsigned char>> {
    static void Write(IObjectWriter& writer, const std::vector<unsigned char>& value);
    static void Read(const IObjectReader& reader, std::vector<unsigned char>& value);
};

template <>
struct Serialization<std::pair<Encoding::Type, std::string>> {
    // [Encoding::Name(type), bytes].
    static void Write(IObjectWriter& writer, const std::pair<Encoding::Type, std::string>& value);
    // A name Encoding::ByName does not know throws ovra::Exception "Unknown encoding name:
    // <name>" (logged).
    static void Read(const IObjectReader& reader, std::pair<Encoding::Type, std::string>& value);
};

// Callbacks run only inside the process: nothing is written, and reading always throws
// ovra::Exception.
template <>
struct Serialization<INamedCallback*> {
    static void Write(IObjectWriter& writer, INamedCallback* const& value);
    static void Read(const IObjectReader& reader, INamedCallback*& value);
};

template <>
struct Serialization<std::unique_ptr<INamedCallback>> {
    static void Write(IObjectWriter& writer, const std::unique_ptr<INamedCallback>& value);
    static void Read(const IObjectReader& reader, std::unique_ptr<INamedCallback>& value);
};

}  // namespace ovra
