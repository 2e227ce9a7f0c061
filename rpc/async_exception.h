// Rebuilding the error of an asynchronous call from its status record.
//
//   void Finish(const ovra::Record& call, const ovra::Record& status) {
//       ovra::rpc::GenerateAsyncException(call, status);  // throws what "Ид" names
//   }
#pragma once

#include "base/records/record.h"

namespace ovra::rpc {

// Throws the error that the status record describes, through the error registry (an unknown
// class id gives AbstractError with that OriginalId); never returns. Status fields read:
// "ДопИнфо" (JSON object text, the class data), "ErrorCode" (optional, else -1), "Type"
// (optional, "warning" or error), "UserHint" (optional), "Ид" (the class id), "Ошибка" and
// "Сообщение"; the url is the call record's "Сервис". A missing required field fails as the
// record's field access does, and text in "ДопИнфо" that is not JSON throws ParseError.
[[noreturn]] void GenerateAsyncException(const Record& call, const Record& status);

}  // namespace ovra::rpc
