/*
 * Normalises through whichever UnicodeUtilsProvider the factory currently yields, and hands the
 * text back unchanged if it yields none.
 */
#include "base/text/unicode_normalization.h"

namespace ovra {

Factory::AbstractFactory& GetUnicodeUtilsProviderFactory() {
    static Factory::AbstractFactory factory;
    // Constructed after the factory it registers with, so destroyed before it.
    static Factory::TemplateItem<UnicodeUtilsProvider, UnicodeUtilsProvider> default_item(factory);
    return factory;
}

std::wstring NormalizeToNFC(const std::wstring& text) {
    UnicodeUtilsProvider* provider =
        Factory::CurrentObject<UnicodeUtilsProvider>(GetUnicodeUtilsProviderFactory());
    return provider ? provider->Normalize(StringView(text)) : text;
}

}  // namespace ovra
