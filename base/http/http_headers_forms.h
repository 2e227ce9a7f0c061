// The outward forms of an ovra::HttpHeaders besides its wire text: the log text with private
// values masked, the object form (an array of [name, value] arrays) and the binary form (an
// image of the set's slots and of its own string bank).
//
//   inline void Save(const ovra::HttpHeaders& headers, ovra::IObjectWriter& writer,
//                    ovra::bs::AbstractOStream& out) {
//       std::wstring logged = headers.ToString();         // "AUTHORIZATION: ***value hidden***"
//       ovra::Serialization<ovra::HttpHeaders>::Write(writer, headers);
//       ovra::bs::BinarySerialization<ovra::HttpHeaders>::ImplSerialize(out, headers, true);
//   }
#pragma once

#include "base/http/http_headers.h"
#include "base/serialization/binary_serialization.h"
#include "base/serialization/serialization.h"
#include "base/text/private_data_masking.h"
#include "base/text/stringify.h"

namespace ovra {

class IObjectReader;
class IObjectWriter;

// "name: value" per header joined by "\n", no final newline. Values are written as
// HideHeaderIfPrivate writes them; "Authorization", "Proxy-Authorization", "Cookie" and
// "Set-Cookie" are always hidden whole, and so are the names in `privateHeaders`.
template <>
struct Stringify<HttpHeaders> {
    static void ToString(const Allocator<wchar_t>& out, const HttpHeaders& headers,
                         const PrivateHeaderSet* privateHeaders = nullptr);
};

template <>
struct Serialization<HttpHeaders> {
    static void Write(IObjectWriter& writer, const HttpHeaders& headers);
    // Empties the set, then adds each [name, value] pair under the set's name policy.
    // Throws ovra::Exception (code 0) "Failed to parse HttpHeaders object: extra data in
    // single header array" or "...: not enought data in single header array"; headers
    // read before the failure stay.
    static void Read(const IObjectReader& reader, HttpHeaders& headers);
};

namespace bs {
// Only a set that owns its bank carries its texts. Reading checks the form before the set
// changes: counts beyond the packs read, text places or rooms outside the banks read, a bank
// used beyond its cells, a name hash that is not its name's, texts with CR, LF or NUL, and
// a form with headers but no texts are refused with ovra::Exception; the
// set is replaced only by a form that passed. Every count is read piece by piece, so a
// corrupt one ends in the stream's read error.
template <>
struct BinarySerialization<HttpHeaders> {
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const HttpHeaders& headers,
                                          bool textFlag);
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, HttpHeaders& headers,
                                            bool textFlag);
};
}  // namespace bs

}  // namespace ovra
