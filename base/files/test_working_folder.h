// For tests that change the working folder: the folder of its making is made the working
// folder again when the object goes.
//
//   ovra::test::WorkingFolderScope back;
//   ::chdir("/");
#pragma once

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace ovra::test {

class WorkingFolderScope {
public:
    WorkingFolderScope() : start_(boost::filesystem::current_path()) {}
    ~WorkingFolderScope() {
        boost::system::error_code ignored;
        boost::filesystem::current_path(start_, ignored);
    }
    WorkingFolderScope(const WorkingFolderScope&) = delete;
    WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

private:
    boost::filesystem::path start_;
};

}  // namespace ovra::test
