/*
 * Implements the regular expression classes on Boost.Regex, keeping Boost types inside the two
 * Impl structs. A BasicRegExp owns a compiled expression; Match and Search fill the Impl of a
 * result object, whose accessors then turn group numbers or names into views, positions and
 * lengths. Absent groups are funnelled through one index that the engine treats as unmatched.
 * Results hold pointers into the searched text, so that text must outlive them. The explicit
 * instantiations near the end provide the wide and the byte variants.
 */
#include "base/text/regexp.h"

#include <boost/regex.hpp>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace ovra::detail {

template <class T>
class BasicRegExpMatchResult<T>::Impl {
public:
    // The iterators are plain pointers into the searched text; nothing of the text is copied.
    boost::match_results<const T*> results;
};

template <class T, class Result>
class BasicRegExp<T, Result>::Impl {
public:
    boost::basic_regex<T> expression;
};

namespace {

// Positions in match results are ints; a name lookup that finds nothing gives this index,
// which every accessor treats as absent.
constexpr int kNoGroup = -20;

// Turns a group name into an index for the helpers below. The result can be negative when the name
// is unknown. An absent index must not be -1 or -2, because Boost uses those for the prefix and
// suffix of the match.
template <class T>
int GroupIndex(const boost::match_results<const T*>& r, const BasicStringView<T>& name) {
    if (name.size() == 0) {
        r.position(std::size_t{0});  // raises the engine's logic error on an unfilled result
        return kNoGroup;
    }
    return r.named_subexpression_index(name.data(), name.data() + name.size());
}

// Numbers too large to be a group (and to be offset by the engine safely) are absent.
int AsIndex(unsigned long n) { return n > 0x7FFF0000ul ? kNoGroup : static_cast<int>(n); }

template <class T>
const boost::sub_match<const T*>& Sub(const boost::match_results<const T*>& r, int index) {
    return r[index];
}

// An unmatched group gives a default view, while a group that matched nothing gives an empty view
// at its place in the text.
template <class T>
BasicStringView<T> SubView(const boost::match_results<const T*>& r, int index) {
    const auto& s = r[index];
    if (!s.matched) return BasicStringView<T>();
    return BasicStringView<T>(s.first, static_cast<uint64_t>(s.second - s.first));
}

template <class T>
int Position(const boost::match_results<const T*>& r, int index) {
    // The index is checked first because the engine's position takes an unsigned number, into
    // which a negative index would convert as a huge one. Absent groups report -1.
    if (index < 0 || static_cast<unsigned long>(index) >= r.size()) {
        r.position(std::size_t{0});  // raises the engine's logic error on an unfilled result
        return -1;
    }
    return static_cast<int>(r.position(static_cast<std::size_t>(index)));
}

template <class T>
unsigned long Length(const boost::match_results<const T*>& r, int index) {
    const auto& s = r[index];
    // Zero stands for both an unmatched group and an empty match; Matched tells them apart.
    return s.matched ? static_cast<unsigned long>(s.second - s.first) : 0;
}

}  // namespace

// ---- match results ----

template <class T>
BasicRegExpMatchResult<T>::BasicRegExpMatchResult() : impl_(std::make_unique<Impl>()) {}

// Takes over results that are already filled; Replace uses it to hand each match to the replacer.
template <class T>
BasicRegExpMatchResult<T>::BasicRegExpMatchResult(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

template <class T>
BasicRegExpMatchResult<T>::BasicRegExpMatchResult(BasicRegExpMatchResult&& other) noexcept =
    default;

// The source is left without an Impl. Size then answers 0, but the other accessors dereference
// impl_ and need a result that was not moved from.
template <class T>
BasicRegExpMatchResult<T>& BasicRegExpMatchResult<T>::operator=(
    BasicRegExpMatchResult&& other) noexcept = default;

template <class T>
BasicRegExpMatchResult<T>::~BasicRegExpMatchResult() = default;

// Counts the whole match as group 0, so a pattern with two groups gives 3 after a match and 0 when
// there was none.
template <class T>
unsigned long BasicRegExpMatchResult<T>::Size() const {
    return impl_ ? impl_->results.size() : 0;
}

template <class T>
bool BasicRegExpMatchResult<T>::Matched(unsigned long n) const {
    return Sub(impl_->results, AsIndex(n)).matched;
}

// An unknown name is simply unmatched, but asking a result that was never filled raises the
// engine's logic error.
template <class T>
bool BasicRegExpMatchResult<T>::Matched(const View& name) const {
    return Sub(impl_->results, GroupIndex(impl_->results, name)).matched;
}

template <class T>
auto BasicRegExpMatchResult<T>::operator[](unsigned long n) const -> View {
    return SubView(impl_->results, AsIndex(n));
}

template <class T>
auto BasicRegExpMatchResult<T>::operator[](const View& name) const -> View {
    return SubView(impl_->results, GroupIndex(impl_->results, name));
}

template <class T>
int BasicRegExpMatchResult<T>::PositionOf(unsigned long n) const {
    return Position(impl_->results, AsIndex(n));
}

template <class T>
int BasicRegExpMatchResult<T>::PositionOf(const View& name) const {
    return Position(impl_->results, GroupIndex(impl_->results, name));
}

template <class T>
unsigned long BasicRegExpMatchResult<T>::LengthOf(unsigned long n) const {
    return Length(impl_->results, AsIndex(n));
}

template <class T>
unsigned long BasicRegExpMatchResult<T>::LengthOf(const View& name) const {
    return Length(impl_->results, GroupIndex(impl_->results, name));
}

// Returns a pointer into the searched text, or null for an absent group. EndOf gives the place one
// past the last character, so the two form a half-open range.
template <class T>
const T* BasicRegExpMatchResult<T>::StartOf(unsigned long n) const {
    const auto& s = Sub(impl_->results, AsIndex(n));
    return s.matched ? s.first : nullptr;
}

template <class T>
const T* BasicRegExpMatchResult<T>::EndOf(unsigned long n) const {
    const auto& s = Sub(impl_->results, AsIndex(n));
    return s.matched ? s.second : nullptr;
}

// ---- expressions ----

namespace {

template <class T>
boost::regex_constants::syntax_option_type SyntaxFlags(unsigned long flags) {
    // Narrowed to 32 bits first; higher bits of the flags are dropped.
    return static_cast<boost::regex_constants::syntax_option_type>(static_cast<uint32_t>(flags));
}

// The bits reach the engine unchanged, so callers must use its own flag values.
boost::regex_constants::match_flag_type MatchFlags(unsigned long flags) {
    return static_cast<boost::regex_constants::match_flag_type>(flags);
}

// The engine dereferences an expression without pattern before it checks for one, so the
// check that it would raise is made here.
template <class Impl>
const auto& Compiled(const std::unique_ptr<Impl>& impl) {
    // A null impl_ is what a move construction leaves behind; it is reported just like an
    // expression without a pattern.
    if (!impl || impl->expression.empty())
        throw std::invalid_argument("Invalid regular expression object");
    return impl->expression;
}

}  // namespace

// Creates an expression without a pattern: matching throws until Assign gives it one.
template <class T, class Result>
BasicRegExp<T, Result>::BasicRegExp() : impl_(std::make_unique<Impl>()) {}

// Compiles at once, so a malformed pattern is reported here and not at the first match. The
// pattern is passed as a range and may contain null characters.
template <class T, class Result>
BasicRegExp<T, Result>::BasicRegExp(const View& pattern, unsigned long flags)
    : impl_(std::make_unique<Impl>()) {
    impl_->expression.assign(pattern.data(), pattern.data() + pattern.size(),
                             SyntaxFlags<T>(flags));
}

template <class T, class Result>
BasicRegExp<T, Result>::BasicRegExp(const String& pattern, unsigned long flags)
    : BasicRegExp(View(pattern), flags) {}

template <class T, class Result>
BasicRegExp<T, Result>::BasicRegExp(const T* pattern, unsigned long flags)
    : BasicRegExp(View(pattern), flags) {}

template <class T, class Result>
BasicRegExp<T, Result>::BasicRegExp(const BasicRegExp& other)
    : impl_(other.impl_ ? std::make_unique<Impl>(*other.impl_) : nullptr) {}

template <class T, class Result>
BasicRegExp<T, Result>& BasicRegExp<T, Result>::operator=(const BasicRegExp& other) {
    // The copy is complete before the old expression is released, so a failed allocation leaves
    // this object as it was.
    if (this != &other) impl_ = other.impl_ ? std::make_unique<Impl>(*other.impl_) : nullptr;
    return *this;
}

template <class T, class Result>
BasicRegExp<T, Result>::BasicRegExp(BasicRegExp&& other) noexcept = default;

template <class T, class Result>
BasicRegExp<T, Result>& BasicRegExp<T, Result>::operator=(BasicRegExp&& other) noexcept {
    // Swapping hands the old expression to the source instead of leaving it empty, unlike the move
    // constructor, and makes self-assignment harmless.
    impl_.swap(other.impl_);
    return *this;
}

template <class T, class Result>
BasicRegExp<T, Result>::~BasicRegExp() = default;

template <class T, class Result>
void BasicRegExp<T, Result>::Assign(const View& pattern) {
    // Compiled into a local first: if the pattern is malformed the exception leaves the present
    // expression in force.
    boost::basic_regex<T> compiled(pattern.data(), pattern.data() + pattern.size(),
                                   boost::regex_constants::normal);
    // Makes an object usable again after it was moved from.
    if (!impl_) impl_ = std::make_unique<Impl>();
    impl_->expression.swap(compiled);
}

// The whole text has to match: "a+" accepts "aa" but not "aab", which Search would accept.
template <class T, class Result>
bool BasicRegExp<T, Result>::Matches(const View& text) const {
    return boost::regex_match(text.data(), text.data() + text.size(), Compiled(impl_));
}

template <class T, class Result>
bool BasicRegExp<T, Result>::Match(const View& text, Result& result) const {
    return boost::regex_match(text.data(), text.data() + text.size(), result.GetImpl().results,
                              Compiled(impl_));
}

template <class T, class Result>
bool BasicRegExp<T, Result>::Search(const View& text) const {
    return boost::regex_search(text.data(), text.data() + text.size(), Compiled(impl_));
}

template <class T, class Result>
bool BasicRegExp<T, Result>::Search(const View& text, Result& result, unsigned long flags) const {
    // On success the result refers to the first match, with pointers into the text, which must
    // stay alive as long as the result is used.
    return boost::regex_search(text.data(), text.data() + text.size(), result.GetImpl().results,
                               Compiled(impl_), MatchFlags(flags));
}

// Replaces each match and copies the text between them. The format follows Boost's default
// Perl-like rules: with the pattern "(a)(b)" the format "$2$1" turns "xab" into "xba".
template <class T, class Result>
auto BasicRegExp<T, Result>::Replace(const View& text, const View& format) const -> String {
    String out;
    boost::regex_replace(std::back_inserter(out), text.data(), text.data() + text.size(),
                         Compiled(impl_), format.to_string());
    return out;
}

template <class T, class Result>
auto BasicRegExp<T, Result>::Replace(const View& text, const Replacer& replacer) const -> String {
    String out;
    const T* begin = text.data();
    const T* end = begin + text.size();
    // Marks the end of what is already in the output. With "\d+" and a replacer returning "#",
    // "a12b3" is built as "a", "#", "b", "#": each round adds the gap before the match, then the
    // replacement, and moves the mark past the match.
    const T* copied = begin;
    boost::regex_iterator<const T*> it(begin, end, Compiled(impl_));
    for (const boost::regex_iterator<const T*> last; it != last; ++it) {
        const auto& match = *it;
        out.append(copied, match[0].first);
        // The replacer gets its own copy of the match, so a result that it keeps does not depend
        // on the iterator, which moves on to the next match.
        auto impl = std::make_unique<typename Result::Impl>();
        impl->results = match;
        out += replacer(Result(std::move(impl)));
        copied = match[0].second;
    }
    // Adds the rest after the last match, or the whole text when nothing matched.
    out.append(copied, end);
    return out;
}

template <class T, class Result>
auto BasicRegExp<T, Result>::Str() const -> String {
    // An object that was moved from has no Impl and yields an empty pattern.
    return impl_ ? impl_->expression.str() : String();
}

// The member bodies exist only in this source file, so a further character type needs its own
// instantiations here.
template class BasicRegExpMatchResult<wchar_t>;
template class BasicRegExpMatchResult<char>;
template class BasicRegExp<wchar_t, RegExpMatchResult>;
template class BasicRegExp<char, BinaryRegExpMatchResult>;

}  // namespace ovra::detail

namespace ovra {

void Stringify<RegExp>::ToString(const Allocator<wchar_t>& out, const RegExp& value) {
    // Str returns a new string, so it is kept in a local while the view passed on refers to it.
    const std::wstring pattern = value.Str();
    Stringify<StringView>::ToString(out, StringView(pattern));
}

void Stringify<BinaryRegExp>::ToString(const Allocator<char>& out, const BinaryRegExp& value) {
    const std::string pattern = value.Str();
    Stringify<BinaryStringView>::ToString(out, BinaryStringView(pattern));
}

}  // namespace ovra
