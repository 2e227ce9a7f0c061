// The text of the exception being handled, for the places that log what a handler or a
// hook threw instead of letting it through.
//
//   #include "base/text/error_log.h"
//   std::function<void()> hook = [] { throw std::runtime_error("no disk"); };
//   try {
//       hook();
//   } catch (...) {
//       ovra::ErrorMsg(L"hook failed: " +
//                      ovra::detail::CurrentExceptionText().value_or(L"unknown"));
//   }
#pragma once

#include <optional>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

// Call only inside a catch block. ErrorMessage() of an ovra::Exception, the what() text of
// another standard exception decoded from UTF-8 (invalid bytes become U+FFFD), and nothing
// for anything else.
std::optional<std::wstring> CurrentExceptionText();

}  // namespace ovra::detail
