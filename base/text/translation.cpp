/*
 * Forwards translation requests to the one registered translator and decides which language is
 * current. The Translation members throw when a translator is needed and none is registered, while
 * the rk and try_rk families fall back to the source text or to none. The language comes from an
 * override kept in Session if there is one, otherwise from the provider that the factory supplies.
 * SetLanguageContext and ScopeLanguageContext write that override, and CurrentLanguageIsoCode
 * reads it by way of the provider.
 */
#include "base/text/translation.h"

#include <boost/optional/optional.hpp>

#include "base/http/session.h"
#include "base/log/log_record.h"
#include "base/text/error_log.h"

namespace ovra {

namespace {

constexpr wchar_t kOverrideKey[] = L"OVERRIDE_LANGUAGE";
constexpr wchar_t kDefaultLanguage[] = L"ru-RU";

// Read without a lock by every translating thread; set only while none translates.
std::unique_ptr<ITranslator> registered_translator;

ITranslator* Registered() { return registered_translator.get(); }

// The reference is good only until the next RegisterTranslator or ClearTranslator call, which
// destroys the object behind it.
ITranslator& RequiredTranslator() {
    if (ITranslator* translator = Registered()) return *translator;
    detail::ThrowInternalError(
        L"Модуль интернационализации для перевода не установлен, функции перевода отключены.");
}

// Set while this thread's provider answers the language query.
thread_local bool language_query_active = false;

}  // namespace

boost::optional<std::wstring> ITranslator::TrySelectPluralDouble(const StringView&, double,
                                                                 const StringView&) const {
    return boost::none;
}

boost::optional<std::wstring> ITranslator::TryTranslateTo(const StringView&, const StringView&,
                                                          const StringView&) const {
    return boost::none;
}

// Strict functions.

std::wstring Translation::Translate(const StringView& text, const StringView& context) {
    // Tested before the translator is looked up, so an empty text gives an empty result even when
    // none is registered.
    if (text.empty()) return std::wstring();
    return RequiredTranslator().Translate(text, context);
}

std::wstring Translation::SelectPluralInt(const StringView& text, unsigned long n,
                                          const StringView& context) {
    if (text.empty()) return std::wstring();
    return RequiredTranslator().SelectPluralInt(text, n, context);
}

std::wstring Translation::SelectPluralDouble(const StringView& text, double x,
                                             const StringView& context) {
    if (text.empty()) return std::wstring();
    return RequiredTranslator().SelectPluralDouble(text, x, context);
}

boost::optional<std::wstring> Translation::TrySelectPluralInt(const StringView& text,
                                                              unsigned long n,
                                                              const StringView& context) {
    // An empty string, not none: an empty text counts as translated.
    if (text.empty()) return std::wstring();
    return RequiredTranslator().TrySelectPluralInt(text, n, context);
}

boost::optional<std::wstring> Translation::TryTranslate(const StringView& text,
                                                        const StringView& context) {
    // Has no shortcut for an empty text, so that too goes to the translator and throws when there
    // is none.
    return RequiredTranslator().TryTranslate(text, context);
}

std::wstring Translation::TranslateTo(const StringView& text, const StringView& context,
                                      const StringView& language) {
    return RequiredTranslator().TranslateTo(text, context, language);
}

std::wstring Translation::TranslateTo(const StringView& text, const StringView& context,
                                      unsigned long n, const StringView& language) {
    return RequiredTranslator().TranslateTo(text, context, n, language);
}

// After the swap the parameter owns the former translator and destroys it as the call ends, when
// the new one is already in place. A null argument leaves none registered.
void Translation::RegisterTranslator(std::unique_ptr<ITranslator> translator) {
    registered_translator.swap(translator);
}

void Translation::ClearTranslator() { registered_translator.reset(); }

bool Translation::HasRegisteredTranslator() { return Registered() != nullptr; }

ITranslator& Translation::GetRegisteredTranslator() { return RequiredTranslator(); }

// Lenient functions.

std::wstring rk(const StringView& text) { return rk(text, StringView()); }

// The lenient form: without a translator the source text itself is the result, so messages stay
// readable before one is registered.
std::wstring rk(const StringView& text, const StringView& context) {
    ITranslator* translator = Registered();
    if (!translator || text.empty()) return text.to_string();
    return translator->Translate(text, context);
}

namespace detail {

// Without a translator no plural form is chosen; the text comes back whole, whatever n is.
std::wstring RkPluralInt(const StringView& text, const StringView& context, unsigned long n) {
    ITranslator* translator = Registered();
    if (!translator || text.empty()) return text.to_string();
    return translator->SelectPluralInt(text, n, context);
}

std::wstring RkPluralDouble(const StringView& text, const StringView& context, double x) {
    ITranslator* translator = Registered();
    if (!translator || text.empty()) return text.to_string();
    return translator->SelectPluralDouble(text, x, context);
}

}  // namespace detail

boost::optional<std::wstring> try_rk(const StringView& text) { return try_rk(text, StringView()); }

boost::optional<std::wstring> try_rk(const StringView& text, const StringView& context) {
    ITranslator* translator = Registered();
    if (!translator) return boost::none;
    return translator->TryTranslate(text, context);
}

// The order of the checks shows in the result: without a translator even an empty text gives none,
// with one it gives an empty string.
boost::optional<std::wstring> try_rk(const StringView& text, const StringView& context, long n) {
    ITranslator* translator = Registered();
    if (!translator) return boost::none;
    if (text.empty()) return std::wstring();
    // The translator takes an unsigned count, and a bare conversion would turn -1 into the largest
    // unsigned long; PluralCount does the conversion instead.
    return translator->TrySelectPluralInt(text, detail::PluralCount(n), context);
}

std::wstring try_rk2(const StringView& text) { return try_rk2(text, StringView()); }

std::wstring try_rk2(const StringView& text, const StringView& context) {
    ITranslator* translator = Registered();
    if (!translator) return text.to_string();
    boost::optional<std::wstring> translated = translator->TryTranslate(text, context);
    // Replacing none with the source text hides whether a translation was found; callers that need
    // to know use try_rk.
    return translated ? std::move(*translated) : text.to_string();
}

std::wstring try_rk2(const StringView& text, const StringView& context, long n) {
    ITranslator* translator = Registered();
    if (!translator || text.empty()) return text.to_string();
    boost::optional<std::wstring> translated =
        translator->TrySelectPluralInt(text, detail::PluralCount(n), context);
    return translated ? std::move(*translated) : text.to_string();
}

std::wstring try_rk_to(const StringView& text, const StringView& language) {
    return try_rk_to(text, StringView(), language);
}

// Lenient only about a missing translator: what TranslateTo returns is passed on as it is, and its
// exceptions are not caught.
std::wstring try_rk_to(const StringView& text, const StringView& context,
                       const StringView& language) {
    ITranslator* translator = Registered();
    if (!translator) return text.to_string();
    return translator->TranslateTo(text, context, language);
}

std::wstring try_rk_to(const StringView& text, const StringView& context, long n,
                       const StringView& language) {
    ITranslator* translator = Registered();
    if (!translator) return text.to_string();
    return translator->TranslateTo(text, context, detail::PluralCount(n), language);
}

// Language.

std::wstring IAppLanguageProvider::CurrentLanguageIsoCode() const {
    // The override is tested here, in the base class, so it wins over whatever a derived provider
    // answers in DoCurrentLanguageIsoCode.
    if (const wchar_t* language = Session::Get(kOverrideKey)) return language;
    return DoCurrentLanguageIsoCode();
}

std::wstring EmptyLanguageProvider::DoCurrentLanguageIsoCode() const { return kDefaultLanguage; }

// Function-local statics are built on the first call, so initialisers in other source files can
// use the factory whatever their order. The item is declared after the factory it registers with,
// and is therefore destroyed before it.
Factory::AbstractFactory& GetLanguageProviderFactory() {
    static Factory::AbstractFactory factory;
    static Factory::TemplateItem<IAppLanguageProvider, EmptyLanguageProvider> default_item(factory);
    return factory;
}

namespace {

// The default provider is in place before any program code can register its own.
[[maybe_unused]] const bool language_provider_registered = (GetLanguageProviderFactory(), true);

}  // namespace

// Guards against a provider that, while answering, asks for the language again, for example by
// translating a text. The inner call on the same thread logs the loop and returns ru-RU, which
// lets the outer one finish.
std::wstring CurrentLanguageIsoCode() {
    if (language_query_active) {
        ErrorMsg(
            L"Обнаружено зацикливание внутри провайдера языка, выбран язык по умолчанию ru-RU");
        return kDefaultLanguage;
    }
    // Set before the provider is fetched, so a language query made while the factory creates it is
    // caught as well.
    language_query_active = true;
    // Clears the mark on every way out, including an exception from the provider; otherwise this
    // thread would get the default language from then on. It is built after the re-entry check, so
    // the inner call's early return does not clear the outer call's mark.
    struct ClearMark {
        ~ClearMark() { language_query_active = false; }
    } clear;
    const IAppLanguageProvider* provider =
        Factory::CurrentObject<IAppLanguageProvider>(GetLanguageProviderFactory());
    return provider ? provider->CurrentLanguageIsoCode() : std::wstring(kDefaultLanguage);
}

void SetLanguageContext(StringView language) {
    // The level is tested first so that the message is not put together when it would not be
    // logged.
    if (log::LogRecord::CheckLevel(logging::Extended)) {
        log::Submit(log::LogRecord::Create(
            logging::Extended,
            StringView(L"Задан пользовательский язык: " + language.to_string())));
    }
    Session::Set(kOverrideKey, language.to_string());
}

void SetLanguageContext(const std::wstring& language) { SetLanguageContext(StringView(language)); }

void ResetLanguageContext() { Session::Reset(kOverrideKey); }

ScopeLanguageContext::ScopeLanguageContext(const StringView& language) {
    // The old value is copied before the next line replaces it. If there was no override,
    // previous_ stays empty, and the destructor takes that as the sign to reset.
    if (const wchar_t* current = Session::Get(kOverrideKey)) previous_ = current;
    SetLanguageContext(language);
}

ScopeLanguageContext::ScopeLanguageContext(const std::wstring& language)
    : ScopeLanguageContext(StringView(language)) {}

// Puts back what the constructor found: a scope for en-US opened inside one for de-DE returns to
// de-DE. Scopes therefore have to end in reverse order. An exception leaving a destructor would
// end the program, hence the catch.
ScopeLanguageContext::~ScopeLanguageContext() {
    try {
        if (!previous_.empty()) {
            SetLanguageContext(StringView(previous_));
        } else {
            ResetLanguageContext();
        }
    } catch (...) {
        // Only memory exhaustion can get here; the override stays as the inner scope set it.
    }
}

}  // namespace ovra
