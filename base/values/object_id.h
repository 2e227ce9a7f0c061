// ovra::ObjectId, an object identifier: an object name (may be empty) and an optional
// signed 64-bit number. Its text is the number (or "null"), then "," and the name when
// there is one.
//
//   ovra::ObjectId id(L"Документ", 42L);
//   ovra::ToWString(id);                                             // "42,Документ"
//   ovra::DeStringify<ovra::ObjectId>::FromString(L"null,a,b");     // no number, name "a,b"
#pragma once

#include <boost/optional/optional.hpp>
#include <iosfwd>
#include <string>

#include "base/text/allocator.h"
#include "base/text/destringify.h"
#include "base/text/stringify.h"

namespace ovra {

class ObjectId {
public:
    ObjectId() = default;
    ObjectId(long number) : number_(number) {}
    ObjectId(boost::optional<long> number) : number_(number) {}
    ObjectId(const std::wstring& name, const long& number) : name_(name), number_(number) {}
    ObjectId(const std::wstring& name, const boost::optional<long>& number)
        : name_(name), number_(number) {}

    const std::wstring& Name() const { return name_; }
    const boost::optional<long>& Number() const { return number_; }

    bool operator==(const ObjectId& other) const {
        return number_ == other.number_ && name_ == other.name_;
    }
    bool operator!=(const ObjectId& other) const { return !(*this == other); }
    // By name, then by number, an absent number first.
    bool operator<(const ObjectId& other) const {
        if (name_ != other.name_) return name_ < other.name_;
        return number_ < other.number_;
    }

private:
    std::wstring name_;
    boost::optional<long> number_;
};

template <>
struct Stringify<ObjectId, void> {
    static void ToString(const Allocator<wchar_t>& out, const ObjectId& value);
};

// The head before the first "," is "null" or a 64-bit integer (else DeStringifyError from
// the integer reader); the rest after the comma is the name.
template <>
struct DeStringify<ObjectId, void> {
    static ObjectId FromString(const StringView& text);
};

std::wostream& operator<<(std::wostream& out, const ObjectId& value);
// One blank-delimited word; every failure is a DeStringifyError.
std::wistream& operator>>(std::wistream& in, ObjectId& value);
// The text in Windows-1251 (a character it cannot carry throws).
std::ostream& operator<<(std::ostream& out, const ObjectId& value);
// One blank-delimited word of ASCII.
std::istream& operator>>(std::istream& in, ObjectId& value);

}  // namespace ovra
