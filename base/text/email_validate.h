// A small syntax test for e-mail addresses: exactly one "@" with a non-empty local part,
// parts of at most 255 characters of Latin letters, digits, "-", ".", "_" and Cyrillic А-я.
#pragma once

#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

bool email_validate(const std::wstring& text);

}  // namespace ovra
