/*
 * Copies what the error needs out of the two records, then passes it all to the error registry,
 * which does the throwing. Required fields are read with operator[], optional ones with TestField,
 * whose null result selects a default.
 */
#include "rpc/async_exception.h"

#include <boost/uuid/uuid.hpp>
#include <memory>
#include <string>
#include <vector>

#include "base/fields/ifield_access.h"
#include "rpc/exception_list.h"
#include "rpc/json_parse.h"

namespace ovra::rpc {
namespace {

// An absent field and an empty one both give an empty string.
std::wstring OptionalText(const Record& record, const wchar_t* name) {
    const IField* field = record.TestField(StringView(name));
    return field ? field->To<std::wstring>() : std::wstring();
}

}  // namespace

void GenerateAsyncException(const Record& call, const Record& status) {
    const std::vector<RpcException::Cause> causes;
    // Parsed before the other fields are read, so malformed text throws first.
    const std::unique_ptr<IObjectReader> data(JsonParse(status[L"ДопИнфо"].To<std::wstring>(), 0));
    const IField* codeField = status.TestField(StringView(L"ErrorCode"));
    const int code = codeField ? codeField->To<int>() : -1;
    const IField* typeField = status.TestField(StringView(L"Type"));
    const Exception::ExceptionType type =
        typeField ? ExceptionTypeFromString(typeField->To<std::wstring>().c_str())
                  : Exception::Error;
    const std::wstring hint = OptionalText(status, L"UserHint");
    const boost::uuids::uuid id = IField::FldGetter<boost::uuids::uuid>::To(status[L"Ид"]);
    const std::wstring message = status[L"Ошибка"].To<std::wstring>();
    const std::wstring userMessage = status[L"Сообщение"].To<std::wstring>();
    const std::wstring url = call[L"Сервис"].To<std::wstring>();
    // Must leave by throwing, since this function is declared noreturn; the c_str() pointers last
    // only until these locals unwind.
    ExceptionList::Instance().GenerateException(id, message.c_str(), userMessage.c_str(), *data,
                                                causes, url, type, code, hint.c_str());
}

}  // namespace ovra::rpc
