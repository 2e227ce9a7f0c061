// Regular expressions in Perl syntax: ovra::RegExp over wide text and ovra::BinaryRegExp over
// bytes, with their match results. Copies share the compiled expression and are cheap.
//
//   void Find(const std::wstring& text) {
//       ovra::RegExp re(L"(?'year'\\d{4})-(\\d\\d)", ovra::RegExp::ICASE);
//       ovra::RegExpMatchResult m;
//       if (re.Match(text, m)) { ovra::StringView year = m[L"year"]; int at = m.PositionOf(2); }
//       re.Replace(L"a=b;c=d", L"$2=$1");
//   }
//
// A pattern that does not compile throws boost::regex_error; using a pattern-less expression
// throws the engine's error. Sub-matches point into the searched text, which must outlive
// every use of the result. A compiled expression may be used by several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/text/allocator.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace ovra {

namespace detail {

// The match result over text of T: sub-expression 0 is the whole match, then the groups.
template <class T>
class BasicRegExpMatchResult {
public:
    using View = typename StringViewTypeHelper<T>::type;
    class Impl;

    // Empty: Size() is 0 and reading a sub-match throws std::logic_error.
    BasicRegExpMatchResult();
    explicit BasicRegExpMatchResult(std::unique_ptr<Impl> impl);
    BasicRegExpMatchResult(BasicRegExpMatchResult&& other) noexcept;
    BasicRegExpMatchResult& operator=(BasicRegExpMatchResult&& other) noexcept;
    ~BasicRegExpMatchResult();

    // Groups + 1 after a match; 0 for an empty result.
    unsigned long Size() const;
    // Whether the sub-expression took part; false past the last group or for an unknown name.
    bool Matched(unsigned long n) const;
    bool Matched(const View& name) const;
    // The sub-match; an empty view (null pointer) when it did not take part or is unknown.
    View operator[](unsigned long n) const;
    View operator[](const View& name) const;
    // Offset from the start of the searched text; -1 when it did not take part or is unknown.
    int PositionOf(unsigned long n) const;
    int PositionOf(const View& name) const;
    // Length; 0 when it did not take part or is unknown.
    unsigned long LengthOf(unsigned long n) const;
    unsigned long LengthOf(const View& name) const;
    // First and one-past-last character inside the searched text; null when absent.
    const T* StartOf(unsigned long n) const;
    const T* EndOf(unsigned long n) const;

    Impl& GetImpl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// A compiled expression over text of T; Result is the match-result class handed to callers.
template <class T, class Result>
class BasicRegExp {
public:
    using View = typename StringViewTypeHelper<T>::type;
    using String = std::basic_string<T>;
    using Replacer = std::function<String(const Result&)>;
    class Impl;

    // The engine's syntax flags (low 32 bits used) and match flags.
    static constexpr unsigned long PERL = 0;
    static constexpr unsigned long ICASE = 1048576;
    static constexpr unsigned long MATCH_CONTINUOUS = 4096;

    // An expression without pattern.
    BasicRegExp();
    BasicRegExp(const View& pattern, unsigned long flags = PERL);
    BasicRegExp(const String& pattern, unsigned long flags = PERL);
    BasicRegExp(const T* pattern, unsigned long flags = PERL);
    BasicRegExp(const BasicRegExp& other);
    BasicRegExp& operator=(const BasicRegExp& other);
    // The source is left owning nothing: it may only be destroyed or assigned to.
    BasicRegExp(BasicRegExp&& other) noexcept;
    BasicRegExp& operator=(BasicRegExp&& other) noexcept;
    ~BasicRegExp();

    // Recompiles with the default flags (case-sensitive Perl syntax); on failure the
    // previous pattern stays.
    void Assign(const View& pattern);
    void Assign(const String& pattern) { Assign(View(pattern)); }
    void Assign(const T* pattern) { Assign(View(pattern)); }

    // Whether the whole text matches.
    bool Matches(const View& text) const;
    bool Matches(const String& text) const { return Matches(View(text)); }
    bool Matches(const T* text) const { return Matches(View(text)); }
    bool Match(const View& text, Result& result) const;
    bool Match(const String& text, Result& result) const { return Match(View(text), result); }
    bool Match(const T* text, Result& result) const { return Match(View(text), result); }

    // Whether some part of the text matches; the flags are match flags (MATCH_CONTINUOUS: the
    // match must begin at the start).
    bool Search(const View& text) const;
    bool Search(const String& text) const { return Search(View(text)); }
    bool Search(const T* text) const { return Search(View(text)); }
    bool Search(const View& text, Result& result, unsigned long flags = 0) const;
    bool Search(const String& text, Result& result, unsigned long flags = 0) const {
        return Search(View(text), result, flags);
    }
    bool Search(const T* text, Result& result, unsigned long flags = 0) const {
        return Search(View(text), result, flags);
    }

    // Every match replaced by the format ("$1" a group, "$&" the whole match, "$$" a dollar).
    String Replace(const View& text, const View& format) const;
    String Replace(const View& text, const String& format) const {
        return Replace(text, View(format));
    }
    String Replace(const String& text, const View& format) const {
        return Replace(View(text), format);
    }
    String Replace(const String& text, const String& format) const {
        return Replace(View(text), View(format));
    }
    String Replace(const T* text, const T* format) const {
        return Replace(View(text), View(format));
    }
    // Every match replaced by the replacer's text; an empty replacer throws
    // std::bad_function_call at the first match.
    String Replace(const View& text, const Replacer& replacer) const;
    String Replace(const String& text, const Replacer& replacer) const {
        return Replace(View(text), replacer);
    }

    // The pattern; empty without one.
    String Str() const;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace detail

class RegExpMatchResult : public detail::BasicRegExpMatchResult<wchar_t> {
public:
    using BasicRegExpMatchResult::BasicRegExpMatchResult;
};

class BinaryRegExpMatchResult : public detail::BasicRegExpMatchResult<char> {
public:
    using BasicRegExpMatchResult::BasicRegExpMatchResult;
};

class RegExp : public detail::BasicRegExp<wchar_t, RegExpMatchResult> {
public:
    using BasicRegExp::BasicRegExp;
};

class BinaryRegExp : public detail::BasicRegExp<char, BinaryRegExpMatchResult> {
public:
    using BasicRegExp::BasicRegExp;
};

// The pattern text.
template <>
struct Stringify<RegExp> {
    static void ToString(const Allocator<wchar_t>& out, const RegExp& value);
};
template <>
struct Stringify<BinaryRegExp> {
    static void ToString(const Allocator<char>& out, const BinaryRegExp& value);
};

namespace detail {
extern template class BasicRegExpMatchResult<wchar_t>;
extern template class BasicRegExpMatchResult<char>;
extern template class BasicRegExp<wchar_t, RegExpMatchResult>;
extern template class BasicRegExp<char, BinaryRegExpMatchResult>;
}  // namespace detail

}  // namespace ovra
