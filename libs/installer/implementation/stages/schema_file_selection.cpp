#include "libs/installer/implementation/stages/schema_file_selection.h"

#include <string>

#include "installer/app/log_lines.h"

namespace ovra::zenkard {

namespace {

// The package is saved under its download name, in a folder of the run's own: a name that
// names a folder, a path or nothing is a fault of the server's document.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace

std::optional<SchemaFile> FindSchemaFile(const std::vector<SchemaFile>& files,
                                         std::string_view suffix) {
    for (const SchemaFile& file : files) {
        const bool matches = suffix.empty() ? file.download_name.find('.') == std::string::npos
                                            : file.download_name.rfind(suffix) != std::string::npos;
        if (!matches) continue;
        if (!IsPlainFileName(file.download_name)) {
            ZK_LOG_ERROR(
                L"The server's schema gives \"download_name\" \"%1%\", which is no file "
                L"name: the schema is refused",
                DecodeToWString(
                    BinaryStringView(file.download_name.data(), file.download_name.size()),
                    Encoding::UTF8));
            return std::nullopt;
        }
        return file;
    }
    return std::nullopt;
}

}  // namespace ovra::zenkard
