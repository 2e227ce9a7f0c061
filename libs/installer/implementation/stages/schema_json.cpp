/*
 * Turns the server's JSON text into a Schema in one pass: the text is decoded to wide characters
 * and parsed, the product name is looked up in a fixed table, and then the platform entries are
 * collected. Names are read as wide strings and encoded back to UTF-8 before they are stored.
 * Failures leave in two ways: an unknown product or a lack of entries is logged and gives an empty
 * result, while an exception from the parser or the reader passes through to the caller.
 */
#include "libs/installer/implementation/stages/schema_json.h"

#include <map>
#include <memory>

#include "base/serialization/object_reader.h"
#include "installer/app/log_lines.h"
#include "rpc/json_object_reader.h"

namespace ovra::zenkard {

namespace {

// The lookup is by exact text, so a product missing from this table has its whole document
// refused.
const std::map<std::wstring, InstallerTarget> kProductNames = {
    {L"KvetAdmin", InstallerTarget::KvetAdmin},
    {L"KvetAdminOperator", InstallerTarget::KvetAdminOperator},
    {L"KvetAdminInstaller", InstallerTarget::KvetAdminInstaller},
};

std::wstring ReadText(const IObjectReader& object, const wchar_t* name) {
    std::wstring text;
    object.ApplyTo(StringView(name), [&](const IObjectReader& member) { member.Read(text); });
    return text;
}

std::string Utf8(const std::wstring& text) {
    return EncodeToString(StringView(text.data(), text.size()), Encoding::UTF8);
}

}  // namespace

std::optional<Schema> SchemaFromJson(const std::string& text) {
    std::wstring wide = DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
    const std::unique_ptr<IObjectReader> root(rpc::JsonParse(std::move(wide), 0));

    const std::wstring productName = ReadText(*root, L"product_name");
    const auto product = kProductNames.find(productName);
    if (product == kProductNames.end()) {
        ZK_LOG_ERROR(L"Unknown product name %1%", productName);
        return std::nullopt;
    }

    Schema schema;
    schema.target = product->second;
    // This list, not the order in the document, sets the order of schema.files, and FindSchemaFile
    // takes the first entry that fits.
    for (const wchar_t* key : {L"linux", L"linux_rpm"}) {
        if (!root->HasMember(StringView(key))) {
            ZK_LOG_WARNING(L"Key %1% is not found, skip", std::wstring(key));
            continue;
        }
        const std::unique_ptr<IObjectReader> entry = (*root)[StringView(key)];
        // An entry that gives no reader is skipped without a log line; if nothing else was added,
        // the check after the loop reports it.
        if (!entry) continue;
        schema.files.push_back(SchemaFile{Utf8(ReadText(*entry, L"download_name")),
                                          Utf8(ReadText(*entry, L"executable_name"))});
    }
    if (schema.files.empty()) {
        ZK_LOG_ERROR(L"Error get platform schema");
        return std::nullopt;
    }
    return schema;
}

}  // namespace ovra::zenkard
