// Small tagged values of special field types: ovra::LinkInfo (the identifier of a linked
// record) and ovra::EnumInfo (an enumeration value). Each holds one number and converts to
// and from it; the tag only tells the field model which type it is.
//
//   ovra::LinkInfo link = 42L;
//   long id = link;
#pragma once

#include <iosfwd>

#include "base/process/program_exit_step.h"

namespace ovra {

class LinkInfo {
public:
    LinkInfo() = default;
    LinkInfo(long value) : value_(value) {}
    LinkInfo& operator=(long value) {
        value_ = value;
        return *this;
    }
    operator long() const { return value_; }
    operator long&() { return value_; }
    // Every value is allowed.
    void AssertAllowed(long) const {}

private:
    long value_ = 0;
};

class EnumInfo {
public:
    EnumInfo() = default;
    EnumInfo(int value) : value_(value) {}
    EnumInfo& operator=(int value) {
        value_ = value;
        return *this;
    }
    operator const int&() const { return value_; }
    operator int&() { return value_; }
    // Every value is allowed.
    void AssertAllowed(int) const {}

private:
    int value_ = 0;
};

// The stream's own number text; a failed read sets the stream's fail state.
std::ostream& operator<<(std::ostream& out, const LinkInfo& value);
std::istream& operator>>(std::istream& in, LinkInfo& value);
std::ostream& operator<<(std::ostream& out, const EnumInfo& value);
std::istream& operator>>(std::istream& in, EnumInfo& value);

}  // namespace ovra
