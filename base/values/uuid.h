// UUIDs (boost::uuids::uuid): the two text forms, a strict parser and two process-wide
// generators of random (version 4) UUIDs.
//
//   boost::uuids::uuid id = ovra::GenerateUUIDMt19937();
//   std::wstring text = ovra::UUIDToStringWithHyphen(id);   // "0f8e...-...", 36 characters
//   auto back = ovra::TryUUIDFromString(text);              // == id
//
// Text forms: 8-4-4-4-12 lower-case hexadecimal digits with hyphens (36 characters), or the
// 32 digits alone. The parser takes exactly these, each optionally in "{" and "}", with
// digits of either case; nothing else (no blanks, no stray hyphens or braces).
// Generators (a failing random device ends the process): GenerateUUIDRandomDevice draws from the
// system's random device kept open; GenerateUUIDMt19937 from a Mersenne Twister seeded once from
// it. Both are safe to call from any thread; each serialises its draws with a lock of its own.
#pragma once

#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <string>

#include "base/text/string_view.h"

namespace ovra {

std::wstring UUIDToStringWithHyphen(const boost::uuids::uuid& id);
// Write into a caller buffer of at least 36 characters, without a terminator.
StringView UUIDToStringWithHyphen(const boost::uuids::uuid& id, wchar_t* out);
BinaryStringView UUIDToStringWithHyphen(const boost::uuids::uuid& id, char* out);

std::wstring UUIDToStringWithoutHyphen(const boost::uuids::uuid& id);
// Write into a caller buffer of at least 32 characters, without a terminator.
StringView UUIDToStringWithoutHyphen(const boost::uuids::uuid& id, wchar_t* out);
BinaryStringView UUIDToStringWithoutHyphen(const boost::uuids::uuid& id, char* out);

// A text that is no UUID raises ovra::Exception "invalid uuid string: <text>" (in the
// trace form, not logged). A null C string raises ovra::DeStringifyError "null uuid string"
// (logged).
boost::uuids::uuid UUIDFromString(StringView text);
boost::uuids::uuid UUIDFromString(const std::wstring& text);
boost::uuids::uuid UUIDFromString(const wchar_t* text);
boost::uuids::uuid UUIDFromString(BinaryStringView text);
boost::uuids::uuid UUIDFromString(const char* text);

// Nothing when the text is no UUID; never throws.
boost::optional<boost::uuids::uuid> TryUUIDFromString(StringView text) noexcept;
boost::optional<boost::uuids::uuid> TryUUIDFromString(BinaryStringView text) noexcept;

boost::uuids::uuid GenerateUUIDRandomDevice() noexcept;
boost::uuids::uuid GenerateUUIDMt19937() noexcept;

}  // namespace ovra
