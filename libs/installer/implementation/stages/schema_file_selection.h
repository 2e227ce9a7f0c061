// Picking one file entry of the update server's schema by its download name.
//
//   std::optional<SchemaFile> rpm = FindSchemaFile(schema.files, ".rpm");
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "libs/installer/implementation/stages/schema.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

// The first entry whose download name contains `suffix`; with an empty suffix the first
// whose name has no "." at all (a bare executable). Empty when none fits, and (after an
// ERROR naming the field and its value) when that entry's name is no plain file name:
// empty, ".", "..", or holding a "/" or a NUL byte.
std::optional<SchemaFile> FindSchemaFile(const std::vector<SchemaFile>& files,
                                         std::string_view suffix);

// The rpm package.
class SelectSchemaFileFullInstall {
public:
    explicit SelectSchemaFileFullInstall(const PipelineContext& context) : context_(context) {}
    std::optional<SchemaFile> Do() const { return FindSchemaFile(context_.schema.files, ".rpm"); }

private:
    const PipelineContext& context_;
};

// The archive of a portable copy.
class SelectSchemaFilePortable {
public:
    explicit SelectSchemaFilePortable(const PipelineContext& context) : context_(context) {}
    std::optional<SchemaFile> Do() const {
        return FindSchemaFile(context_.schema.files, ".tar.gz");
    }

private:
    const PipelineContext& context_;
};

// The installer's bare executable.
class SelectSchemaFileInstaller {
public:
    explicit SelectSchemaFileInstaller(const PipelineContext& context) : context_(context) {}
    std::optional<SchemaFile> Do() const { return FindSchemaFile(context_.schema.files, ""); }

private:
    const PipelineContext& context_;
};

}  // namespace ovra::zenkard
