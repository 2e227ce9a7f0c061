// Unicode NFC normalisation through a replaceable provider. The library's own provider
// returns texts unchanged; a component that really normalises registers its provider in
// GetUnicodeUtilsProviderFactory(), and the newest registration wins.
//
//   std::wstring name = ovra::NormalizeToNFC(L"е\u0308ж");   // L"ёж" with a normalising provider
#pragma once

#include <string>

#include "base/http/factory.h"
#include "base/text/string_view.h"

namespace ovra {

class UnicodeUtilsProvider {
public:
    virtual ~UnicodeUtilsProvider() = default;
    // The library's own provider: the text unchanged.
    virtual std::wstring Normalize(const StringView& text) { return text.to_string(); }
};

// The registration factory of normalisation providers; its first call registers the
// library's own provider.
Factory::AbstractFactory& GetUnicodeUtilsProviderFactory();

// The text in NFC, as the newest registered provider makes it.
std::wstring NormalizeToNFC(const std::wstring& text);

}  // namespace ovra
