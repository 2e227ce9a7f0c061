// ovra::FlagsMask, the value of a flags-mask field: for some flag indexes the set of states
// (true, false, not set) that a flag may take, and a splice kind.
//
//   ovra::FlagsMask m;
//   m.SetMaskOf(2, {false, false, true});   // index 2: only not set
//   m.SetMaskOf(5, {true, false, true});    // index 5: anything but false
//   m.ToString();                           // "[[2,-5],[null,false],true]"
//
// The text form lists the indexes, then one state per index, then the splice ("true" for
// 1). A one-state set writes its index and state; a two-state set writes its index negated
// and the missing state. A set of no state or of all three, a two-state set at index 0 and
// indexes above 2147483647 have no faithful text form: the first writes an empty state that
// reading refuses, the others read back as a different mask.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <tuple>

#include "base/text/allocator.h"
#include "base/text/stringify.h"

namespace ovra {

class FlagsMask {
public:
    // The text form tells only 1 from the rest.
    enum SpliceType : int { spDefault = 1 };
    // Elements: the state true, the state false, not set is in the set.
    using States = std::tuple<bool, bool, bool>;
    using Map = std::map<unsigned long, States>;

    FlagsMask() = default;
    FlagsMask(SpliceType splice, const Map& mask) : splice_(splice), mask_(mask) {}

    bool operator==(const FlagsMask& other) const {
        return splice_ == other.splice_ && mask_ == other.mask_;
    }
    bool operator!=(const FlagsMask& other) const { return !(*this == other); }

    SpliceType Splice() const { return splice_; }
    void SetSplice(SpliceType splice) { splice_ = splice; }
    const Map& Mask() const { return mask_; }
    const Map* operator->() const { return &mask_; }
    Map* operator->() { return &mask_; }

    // The states of an index; an index without an entry is an internal error.
    const States& MaskOf(unsigned long index) const;
    void SetMaskOf(unsigned long index, const States& states);
    // Replaces the whole map; the splice stays.
    void SetMask(const Map& mask) { mask_ = mask; }

    std::wstring ToString() const;
    // Reads the text form into this mask: entries are added for indexes not yet present (the
    // map is not cleared), then the splice is set. Text that is not the form, or a state item
    // naming none of "true", "false", "null", is an internal error.
    void FromString(const std::wstring& text);

private:
    SpliceType splice_ = spDefault;
    Map mask_;
};

template <>
struct Stringify<FlagsMask, void> {
    static void ToString(const Allocator<wchar_t>& out, const FlagsMask& value);
    static void ToString(const Allocator<char>& out, const FlagsMask& value);
};

// The text form as UTF-8.
std::ostream& operator<<(std::ostream& out, const FlagsMask& value);
// One blank-delimited word read as the text form; a byte stream must carry ASCII.
std::wistream& operator>>(std::wistream& in, FlagsMask& value);
std::istream& operator>>(std::istream& in, FlagsMask& value);

}  // namespace ovra
