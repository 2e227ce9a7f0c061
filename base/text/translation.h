// Translation of user-visible texts and the language of the current call.
//
//   #include "base/text/exception.h"
//   int count = 5;
//   std::wstring files = ovra::rk(L"файлов", count);      // plural form for count
//   ovra::ScopeLanguageContext lang(L"en-US");             // this thread's calls in English
//   throw ovra::Exception(L"open failed", ovra::rk(L"Не удалось открыть файл"));
//
// The library translates nothing itself: an application may register one ovra::ITranslator
// and every function here forwards to it. Without one, the lenient functions (rk, try_rk2,
// try_rk_to) return their text unchanged and try_rk returns nothing, while the strict
// ovra::Translation functions raise an internal error. Signed counts are handed over as
// their absolute value.
//
// The language of the current call is the session value "OVERRIDE_LANGUAGE" when set,
// otherwise the application's language from the registered language provider ("ru-RU" by
// default).
#pragma once

#include <boost/optional/optional_fwd.hpp>
#include <memory>
#include <string>

#include "base/http/factory.h"
#include "base/text/string_view.h"

namespace ovra {

// A translator. Called concurrently from any thread: implementations must be thread-safe.
// An empty context view means that no context is given.
class ITranslator {
public:
    virtual std::wstring Translate(const StringView& text, const StringView& context) const = 0;
    // Into the language whose ISO code is given.
    virtual std::wstring TranslateTo(const StringView& text, const StringView& context,
                                     const StringView& language) const = 0;
    // The plural form for n in the given language.
    virtual std::wstring TranslateTo(const StringView& text, const StringView& context,
                                     unsigned long n, const StringView& language) const = 0;
    // Nothing when there is no translation.
    virtual boost::optional<std::wstring> TryTranslate(const StringView& text,
                                                       const StringView& context) const = 0;
    // One text without context (names of enumeration and flag values).
    virtual std::wstring TranslateName(const StringView& text) const = 0;
    virtual std::wstring SelectPluralInt(const StringView& text, unsigned long n,
                                         const StringView& context) const = 0;
    virtual boost::optional<std::wstring> TrySelectPluralInt(const StringView& text,
                                                             unsigned long n,
                                                             const StringView& context) const = 0;
    // Not used by the library; nothing by default.
    virtual boost::optional<std::wstring> TrySelectPluralDouble(const StringView& text, double x,
                                                                const StringView& context) const;
    // The form for a fractional quantity (sign kept).
    virtual std::wstring SelectPluralDouble(const StringView& text, double x,
                                            const StringView& context) const = 0;
    // Not used by the library; nothing by default.
    virtual boost::optional<std::wstring> TryTranslateTo(const StringView& text,
                                                         const StringView& context,
                                                         const StringView& language) const;
    virtual ~ITranslator() = default;
};

// The registered translator and the strict functions. Registration happens at start-up or
// shutdown, while no other thread translates.
class Translation {
public:
    // Each strict function raises the internal error "Модуль интернационализации для
    // перевода не установлен, функции перевода отключены." (code -1) without a translator,
    // except where an empty text is answered directly (Translate, SelectPluralInt,
    // SelectPluralDouble: empty text; TrySelectPluralInt: an empty text).
    static std::wstring Translate(const StringView& text, const StringView& context);
    static std::wstring SelectPluralInt(const StringView& text, unsigned long n,
                                        const StringView& context);
    static std::wstring SelectPluralDouble(const StringView& text, double x,
                                           const StringView& context);
    static boost::optional<std::wstring> TrySelectPluralInt(const StringView& text, unsigned long n,
                                                            const StringView& context);
    static boost::optional<std::wstring> TryTranslate(const StringView& text,
                                                      const StringView& context);
    static std::wstring TranslateTo(const StringView& text, const StringView& context,
                                    const StringView& language);
    static std::wstring TranslateTo(const StringView& text, const StringView& context,
                                    unsigned long n, const StringView& language);

    // The translator becomes the registered one; the previous one is moved into the
    // argument (and so destroyed with it).
    static void RegisterTranslator(std::unique_ptr<ITranslator> translator);
    // Unregisters and destroys the translator; nothing happens when none is registered.
    static void ClearTranslator();
    static bool HasRegisteredTranslator();
    // Raises the internal error when none is registered.
    static ITranslator& GetRegisteredTranslator();
};

namespace detail {

std::wstring RkPluralInt(const StringView& text, const StringView& context, unsigned long n);
std::wstring RkPluralDouble(const StringView& text, const StringView& context, double x);

// A count as the translator receives it: signed counts by absolute value.
template <class N>
constexpr unsigned long PluralCount(N n) {
    if constexpr (static_cast<N>(-1) < N{0}) {
        return n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    } else {
        return static_cast<unsigned long>(n);
    }
}

}  // namespace detail

// The text through the translator; unchanged when none is registered or the text is empty.
std::wstring rk(const StringView& text);
std::wstring rk(const StringView& text, const StringView& context);

#define OVRA_RK_COUNT_FORMS(N)                                                       \
    inline std::wstring rk(const StringView& text, N n) {                            \
        return detail::RkPluralInt(text, StringView(), detail::PluralCount(n));      \
    }                                                                                \
    inline std::wstring rk(const StringView& text, const StringView& context, N n) { \
        return detail::RkPluralInt(text, context, detail::PluralCount(n));           \
    }
OVRA_RK_COUNT_FORMS(signed char)
OVRA_RK_COUNT_FORMS(short)
OVRA_RK_COUNT_FORMS(int)
OVRA_RK_COUNT_FORMS(long)
OVRA_RK_COUNT_FORMS(unsigned char)
OVRA_RK_COUNT_FORMS(unsigned short)
OVRA_RK_COUNT_FORMS(unsigned int)
OVRA_RK_COUNT_FORMS(unsigned long)
#undef OVRA_RK_COUNT_FORMS

inline std::wstring rk(const StringView& text, double x) {
    return detail::RkPluralDouble(text, StringView(), x);
}
inline std::wstring rk(const StringView& text, float x) {
    return detail::RkPluralDouble(text, StringView(), x);
}
inline std::wstring rk(const StringView& text, const StringView& context, double x) {
    return detail::RkPluralDouble(text, context, x);
}
inline std::wstring rk(const StringView& text, const StringView& context, float x) {
    return detail::RkPluralDouble(text, context, x);
}

// Nothing without a translator; an empty text is still handed to it.
boost::optional<std::wstring> try_rk(const StringView& text);
boost::optional<std::wstring> try_rk(const StringView& text, const StringView& context);
// Nothing without a translator; an empty text gives an empty text.
boost::optional<std::wstring> try_rk(const StringView& text, const StringView& context, long n);

// The translation when there is one, else the text.
std::wstring try_rk2(const StringView& text);
std::wstring try_rk2(const StringView& text, const StringView& context);
std::wstring try_rk2(const StringView& text, const StringView& context, long n);

// Into the given language; the text unchanged without a translator.
std::wstring try_rk_to(const StringView& text, const StringView& language);
std::wstring try_rk_to(const StringView& text, const StringView& context,
                       const StringView& language);
std::wstring try_rk_to(const StringView& text, const StringView& context, long n,
                       const StringView& language);

// The application's language, reached through GetLanguageProviderFactory().
class IAppLanguageProvider {
public:
    virtual ~IAppLanguageProvider() = default;
    // The session override "OVERRIDE_LANGUAGE" when set, else DoCurrentLanguageIsoCode().
    std::wstring CurrentLanguageIsoCode() const;

protected:
    virtual std::wstring DoCurrentLanguageIsoCode() const = 0;
};

// The default provider: "ru-RU".
class EmptyLanguageProvider : public IAppLanguageProvider {
protected:
    std::wstring DoCurrentLanguageIsoCode() const override;
};

// The registration factory of language providers; the default is registered at load.
Factory::AbstractFactory& GetLanguageProviderFactory();

// The language of the current call. A provider that asks for it while answering gets
// "ru-RU" (and the loop is logged as an error).
std::wstring CurrentLanguageIsoCode();

// Sets the calling thread's session override "OVERRIDE_LANGUAGE".
void SetLanguageContext(const std::wstring& language);
void SetLanguageContext(StringView language);
inline void SetLanguageContext(const wchar_t* language) {
    SetLanguageContext(StringView(language));
}
// Removes the override.
void ResetLanguageContext();

// Sets the override for a scope; at its end the override in force before comes back (an
// override that was empty or absent is removed). Must end on the thread that made it.
class ScopeLanguageContext {
public:
    explicit ScopeLanguageContext(const std::wstring& language);
    explicit ScopeLanguageContext(const StringView& language);
    explicit ScopeLanguageContext(const wchar_t* language)
        : ScopeLanguageContext(StringView(language)) {}
    ~ScopeLanguageContext();
    ScopeLanguageContext(const ScopeLanguageContext&) = delete;
    ScopeLanguageContext& operator=(const ScopeLanguageContext&) = delete;

private:
    std::wstring previous_;
};

}  // namespace ovra
