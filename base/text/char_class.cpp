/*
 * Classifies, maps and compares characters through C library calls that take an explicit locale
 * handle, so the results do not move with the thread's locale. That handle comes from
 * RussianCLocale; the array and length-bounded functions are built on the single-character and
 * n-character ones. The global comparison functions and is_space use the thread's current locale
 * instead, which is what LocaleChanger replaces and puts back. The std::locale half is separate:
 * ChooseRussianLocale tries names in turn, PassesSelfTest checks each one that loads, and
 * RussianLocale keeps the result.
 */
#include "base/text/char_class.h"

#include <strings.h>
#include <wchar.h>
#include <wctype.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "base/text/error_log.h"

// These four read the locale in force on the calling thread, so a live LocaleChanger alters their
// answers; the icompare functions below are not affected by it.
int stricmp(const char* a, const char* b) { return ::strcasecmp(a, b); }
int wcsicmp(const wchar_t* a, const wchar_t* b) { return ::wcscasecmp(a, b); }
int strnicmp(const char* a, const char* b, unsigned long n) { return ::strncasecmp(a, b, n); }
int wcsnicmp(const wchar_t* a, const wchar_t* b, unsigned long n) { return ::wcsncasecmp(a, b, n); }

namespace ovra {

namespace {

// Built once and never freed: threads may still classify characters during exit.
locale_t RussianCLocale() {
    // Initialization of a function-local static runs once even when several threads arrive
    // together. Each fallback is tried only when the name before it fails to load.
    static const locale_t loc = [] {
        locale_t l = ::newlocale(LC_ALL_MASK, "ru_RU.utf8", nullptr);
        if (!l) l = ::newlocale(LC_ALL_MASK, "C.utf8", nullptr);
        if (!l) l = ::newlocale(LC_ALL_MASK, "C", nullptr);
        return l;
    }();
    return loc;
}

// Sign-extends whether or not plain char is signed: byte 0xD0 becomes -48. Casting a mapped result
// back to char drops the extension, so an unmapped byte comes back as it was.
int AsInt(char c) { return static_cast<signed char>(c); }

}  // namespace

bool is_space(char c) { return std::isspace(AsInt(c)) != 0; }
// The answer can differ between threads: U+3000 is a space under "ru_RU.utf8" and not under "C".
bool is_space(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
bool is_digit(char c) { return ::isdigit_l(AsInt(c), RussianCLocale()) != 0; }
bool is_digit(wchar_t c) { return ::iswdigit_l(static_cast<wint_t>(c), RussianCLocale()) != 0; }
bool is_alpha(char c) { return ::isalpha_l(AsInt(c), RussianCLocale()) != 0; }
bool is_alpha(wchar_t c) { return ::iswalpha_l(static_cast<wint_t>(c), RussianCLocale()) != 0; }
bool is_upper(char c) { return ::isupper_l(AsInt(c), RussianCLocale()) != 0; }
bool is_upper(wchar_t c) { return ::iswupper_l(static_cast<wint_t>(c), RussianCLocale()) != 0; }

char to_upper(char c) { return static_cast<char>(::toupper_l(AsInt(c), RussianCLocale())); }
// ASCII maps alike in each of the locales above: letters by their fixed offset, without a
// call into the C library, as host names, header names and schemes are mapped per character.
wchar_t to_upper(wchar_t c) {
    // For example L'a' is 97 and gives 97 - 32 = 65, L'A'. wchar_t can be negative, and such
    // values take the C library path.
    if (c >= 0 && c < 0x80) return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
    return static_cast<wchar_t>(::towupper_l(static_cast<wint_t>(c), RussianCLocale()));
}
char to_lower(char c) { return static_cast<char>(::tolower_l(AsInt(c), RussianCLocale())); }
wchar_t to_lower(wchar_t c) {
    if (c >= 0 && c < 0x80) return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
    return static_cast<wchar_t>(::towlower_l(static_cast<wint_t>(c), RussianCLocale()));
}

namespace {

template <class T, class F>
void MapInPlace(T* s, unsigned long n, F f) {
    // A count above LONG_MAX turns negative here and the loop does not run: ULONG_MAX becomes -1.
    const long count = static_cast<long>(n);
    for (long i = 0; i < count; ++i) s[i] = f(s[i]);
}

template <class T, class F>
void MapCopy(T* dst, const T* src, unsigned long n, F f) {
    // Each element is read before its slot is written, in ascending order, so dst may equal src. A
    // dst that starts inside src would overwrite characters not yet read. The count stays unsigned
    // here, so a huge n is not ignored as it is in MapInPlace.
    for (unsigned long i = 0; i < n; ++i) dst[i] = f(src[i]);
}

}  // namespace

void to_upper(char* s, unsigned long n) {
    // The lambda selects the single-character overload; the bare name is overloaded, so F could
    // not be deduced from it.
    MapInPlace(s, n, [](char c) { return to_upper(c); });
}
void to_upper(wchar_t* s, unsigned long n) {
    MapInPlace(s, n, [](wchar_t c) { return to_upper(c); });
}
void to_lower(char* s, unsigned long n) {
    MapInPlace(s, n, [](char c) { return to_lower(c); });
}
void to_lower(wchar_t* s, unsigned long n) {
    MapInPlace(s, n, [](wchar_t c) { return to_lower(c); });
}
void to_upper(char* dst, const char* src, unsigned long n) {
    MapCopy(dst, src, n, [](char c) { return to_upper(c); });
}
void to_upper(wchar_t* dst, const wchar_t* src, unsigned long n) {
    MapCopy(dst, src, n, [](wchar_t c) { return to_upper(c); });
}
void to_lower(char* dst, const char* src, unsigned long n) {
    MapCopy(dst, src, n, [](char c) { return to_lower(c); });
}
void to_lower(wchar_t* dst, const wchar_t* src, unsigned long n) {
    MapCopy(dst, src, n, [](wchar_t c) { return to_lower(c); });
}

int icompare(const char* a, const char* b) { return ::strcasecmp_l(a, b, RussianCLocale()); }
int icompare(const wchar_t* a, const wchar_t* b) { return ::wcscasecmp_l(a, b, RussianCLocale()); }
// Compares at most n characters and stops earlier at a terminating NUL.
int icompare(const char* a, const char* b, unsigned long n) {
    return ::strncasecmp_l(a, b, n, RussianCLocale());
}
int icompare(const wchar_t* a, const wchar_t* b, unsigned long n) {
    return ::wcsncasecmp_l(a, b, n, RussianCLocale());
}

namespace {

template <class T>
int BoundedCompare(const T* a, const T* b, unsigned long len_a, unsigned long len_b) {
    // Only the shared length is compared, so neither text needs a terminator. For lengths 4 and 6
    // with equal first four characters, r is 0 and the lengths decide: -1.
    const unsigned long common = len_a < len_b ? len_a : len_b;
    // With an empty side the C function is not called, so neither pointer is read.
    const int r = common == 0 ? 0 : icompare(a, b, common);
    // The C library promises only the sign of its result; callers here get exactly -1 or 1.
    if (r != 0) return r < 0 ? -1 : 1;
    if (len_a == len_b) return 0;
    return len_a > len_b ? 1 : -1;
}

}  // namespace

int icompare(const char* a, const char* b, unsigned long len_a, unsigned long len_b) {
    return BoundedCompare(a, b, len_a, len_b);
}
int icompare(const wchar_t* a, const wchar_t* b, unsigned long len_a, unsigned long len_b) {
    return BoundedCompare(a, b, len_a, len_b);
}

// If Change throws, the destructor does not run, and none is needed: nothing has been installed by
// then.
LocaleChanger::LocaleChanger(const char* name) { Change(name); }

// Only the name is carried over, not the facets. The temporary string lives until Change returns.
LocaleChanger::LocaleChanger(const std::locale& loc) { Change(loc.name().c_str()); }

LocaleChanger::~LocaleChanger() {
    // The thread goes back to the earlier locale first, because a locale must not be freed while
    // it is in use.
    if (!installed_) return;
    ::uselocale(previous_);
    ::freelocale(installed_);
}

void LocaleChanger::Change(const char* name) {
    // The C library sets errno only the first time a name fails to load: clear it so that an
    // earlier, unrelated error is not reported as the cause.
    errno = 0;
    // Created before anything is touched, so a failure leaves both the thread's locale and the
    // fields as they were.
    locale_t created = ::newlocale(LC_ALL_MASK, name, nullptr);
    if (!created) {
        detail::ThrowInternalError(-1, std::wstring(L"newlocale failed: ") + GetSysErrorMsg());
    }
    // uselocale returns the handle it replaces; from here on the thread no longer uses installed_,
    // which may then be freed.
    locale_t before = ::uselocale(created);
    if (installed_) {
        // A second change keeps the original locale to return to and drops the middle one.
        ::freelocale(installed_);
    } else {
        // This may be LC_GLOBAL_LOCALE, when the thread had no locale of its own. It is not owned
        // here and is only handed back to uselocale.
        previous_ = before;
    }
    installed_ = created;
}

namespace {

bool MatchesIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    // A default-constructed std::locale is a copy of the current global one, so letters are folded
    // by that locale and not by the candidate under test.
    const std::locale global;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(a[i], global) != std::tolower(b[i], global)) return false;
    }
    return true;
}

bool MatchesIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    const std::locale global;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(a[i], global) != std::tolower(b[i], global)) return false;
    }
    return true;
}

// Takes the text by value, so the shared constants of the self-test stay unchanged.
template <class S, class F>
S Mapped(S s, F f) {
    for (auto& c : s) c = f(c);
    return s;
}

bool PassesSelfTest(const std::locale& l) {
    static const std::wstring kCyrillic = L"АбВ";
    static const std::wstring kCyrillicLower = L"абв";
    static const std::wstring kCyrillicUpper = L"АБВ";
    static const std::wstring kLatin = L"XyZ";
    static const std::wstring kLatinLower = L"xyz";
    static const std::wstring kLatinUpper = L"XYZ";
    const auto& wct = std::use_facet<std::ctype<wchar_t>>(l);
    const auto& ct = std::use_facet<std::ctype<char>>(l);
    auto wlower = [&](wchar_t c) { return wct.tolower(c); };
    auto wupper = [&](wchar_t c) { return wct.toupper(c); };
    auto lower = [&](char c) { return ct.tolower(c); };
    auto upper = [&](char c) { return ct.toupper(c); };
    // Narrowing character by character loses nothing here, as the text is plain ASCII.
    const std::string latin(kLatin.begin(), kLatin.end());
    // The exact tests of 'Z' and 'z' catch a narrow facet that maps nothing: text left as "XyZ"
    // can still match "xyz" when case is ignored.
    return MatchesIgnoringCase(Mapped(kCyrillic, wlower), kCyrillicLower) &&
           MatchesIgnoringCase(Mapped(kCyrillic, wupper), kCyrillicUpper) &&
           MatchesIgnoringCase(Mapped(kLatin, wlower), kLatinLower) &&
           MatchesIgnoringCase(Mapped(kLatin, wupper), kLatinUpper) &&
           MatchesIgnoringCase(Mapped(latin, lower), std::string("xyz")) &&
           MatchesIgnoringCase(Mapped(latin, upper), std::string("XYZ")) &&
           ct.tolower('Z') == 'z' && ct.toupper('z') == 'Z' &&
           wct.is(std::ctype_base::alpha, L'Ф') && wct.is(std::ctype_base::alpha, L'Z') &&
           wct.is(std::ctype_base::digit, L'1') && wct.is(std::ctype_base::space, L' ');
}

std::locale ChooseRussianLocale() {
    for (const char* name : {"ru_RU.utf8", "ru_RU.UTF-8", "en_US.UTF-8", "en_US.utf8"}) {
        try {
            // The constructor throws std::runtime_error for an unknown name. A name that loads but
            // fails the self-test also moves the loop on.
            std::locale candidate(name);
            if (PassesSelfTest(candidate)) return candidate;
        } catch (const std::runtime_error&) {
            // The system does not know this name: try the next one.
        }
    }
    // Every caller expects a locale; the classic one still maps Latin letters.
    return std::locale::classic();
}

}  // namespace

const std::locale& RussianLocale() {
    // Chosen on the first call and then kept, so callers may hold the reference and compare its
    // address.
    static const std::locale loc = ChooseRussianLocale();
    return loc;
}

const std::locale& DefaultLocale() { return RussianLocale(); }

}  // namespace ovra
