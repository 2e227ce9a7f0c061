// Translation of user-visible texts. A text passes through the registered translator and
// comes back unchanged while none is registered.
//
//   throw ovra::Exception(msg, ovra::rk(L"Не удалось открыть файл"));
#pragma once

#include <string>

namespace ovra {

std::wstring rk(const std::wstring& text);

}  // namespace ovra
