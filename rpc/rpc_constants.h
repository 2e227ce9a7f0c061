// Text constants of the RPC library, set while the library loads: the HTTP method names
// and the encoding names it exports.
//
//   bool IsGet(const std::wstring& method) { return method == ovra::REQUEST_GET; }
#pragma once

#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

extern const std::wstring ENCODING_WIN1251;  // "windows-1251"
extern const std::wstring ENCODING_UTF8;     // "utf-8"
extern const std::wstring REQUEST_POST;
extern const std::wstring REQUEST_GET;
extern const std::wstring REQUEST_OPTIONS;
extern const std::wstring REQUEST_HEAD;
extern const std::wstring REQUEST_PUT;
extern const std::wstring REQUEST_DELETE;
extern const std::wstring REQUEST_LOCK;
extern const std::wstring REQUEST_PROPFIND;

namespace rpc::detail {

// "Ошибка авторизации прокси сервера: %1%", untranslated.
const std::wstring& ProxyAuthorizationTemplate();
// "application/json; charset=utf-8" and "application/octet-stream".
const std::wstring& JsonContentType();
const std::wstring& OctetStreamContentType();

}  // namespace rpc::detail
}  // namespace ovra
