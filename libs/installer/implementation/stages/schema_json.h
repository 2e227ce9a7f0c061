// Reading the update server's schema document.
//
//   std::optional<Schema> schema = SchemaFromJson(R"({"product_name": "KvetAdmin", ...})");
#pragma once

#include <optional>
#include <string>

#include "libs/installer/implementation/stages/schema.h"

namespace ovra::zenkard {

// The schema in a UTF-8 JSON document: the target named by "product_name" ("KvetAdmin",
// "KvetAdminOperator" or "KvetAdminInstaller", exactly) and the entries of "linux" and
// "linux_rpm", in that order, each with "download_name" and "executable_name". Empty
// (after ERROR) for an unknown product name or when neither entry is there. Throws
// ovra::rpc::ParseError for text that is not JSON, and the reader's ovra::Exception when
// the root is no object or "product_name" or a member of an entry is missing.
std::optional<Schema> SchemaFromJson(const std::string& text);

}  // namespace ovra::zenkard
