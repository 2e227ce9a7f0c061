#include "libs/installer/implementation/stages/schema_file_selection.h"

#include <string>

namespace ovra::zenkard {

std::optional<SchemaFile> FindSchemaFile(const std::vector<SchemaFile>& files,
                                         std::string_view suffix) {
    for (const SchemaFile& file : files) {
        const bool matches = suffix.empty() ? file.download_name.find('.') == std::string::npos
                                            : file.download_name.rfind(suffix) != std::string::npos;
        if (matches) return file;
    }
    return std::nullopt;
}

}  // namespace ovra::zenkard
