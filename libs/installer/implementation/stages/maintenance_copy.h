// Running a maintenance program from a copy of the installed application: a fresh
// temporary folder, the application folder copied into it, and the "maintenance" program
// found in the copy. The self-update runs the copy, so that the installed files can be
// replaced while it runs.
//
//   context.maintenance_tmp_dir = SelectMaintenanceTmpDir(app, context).Do()->string();
//   CopyLocalMaintenance(app, context).Do(installPath, tmpDir);
//   context.executable_paths = GetMaintenanceExe(app, context).Do(tmpDir);
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>

#include "installer/app/app_context.h"
#include "libs/installer/implementation/stages/executable_paths.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

// Copies the folder `src` into `dst` (as dst / src's name) entry by entry, taking what
// ListOwnedTree takes (only what src's owner or root owns; no other user's folder or file, no
// FIFO, socket or device) and nothing another user could have changed: a file others may
// write (FolderWriters, judged on the opened file, ACL too) and a folder another user controls
// (FolderWriters), with all it holds, are left out after a WARNING naming them and
// why; `src` itself controlled by another is an error (a link given as `src` stands for the
// folder it leads to, judged with that folder's owner; the copy bears the link's name, and the
// link itself is the start rule's to judge, as CopyLocalMaintenance has it judged). Links as links,
// folders as new folders with their source's mode less write permission for group and others,
// regular files without replacing any, each opened as OpenRegularFile does and required to be still
// theirs, each copied file with permissions 0755 (what a link points at is left alone); the umask
// plays no part. The root may be a folder of this user's that exists already; folders missing above
// it are made 0755. A file or link removed after the listing (one the application keeps for a
// moment) is left out. Empty (after ERROR) when `src` cannot be listed or is empty, the copy's root
// cannot be made, another user controls it, or an entry still there cannot be copied; what
// was copied so far stays.
std::optional<boost::filesystem::path> CopyAppDir(const boost::filesystem::path& src,
                                                  const boost::filesystem::path& dst);

// The maintenance program in `dir` that a self-update starts: `own` (the installer's copy at
// the top of the application folder; empty: none known) when anything stands there, otherwise the
// first regular file named exactly "maintenance" that ListOwnedTree meets under `dir`. Either only
// when it MayStart in `dir`; empty otherwise, and when `dir` cannot be listed (after ERROR).
// `met`, when given, is set when a program was found, whether it may start or not.
std::optional<boost::filesystem::path> StartableMaintenance(const boost::filesystem::path& dir,
                                                            const boost::filesystem::path& own,
                                                            bool* met = nullptr);

class SelectMaintenanceTmpDir {
public:
    SelectMaintenanceTmpDir(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    // A new folder with a random name "xxxx-xxxx-xxxx-xxxx" in the temporary directory,
    // made exclusively (a name taken by anyone means another name) with mode 0700 and
    // marked for this run, after removing the copies of ended runs
    // (RemoveEndedMaintenanceCopies); listed in the context's launch_cleanup before it is
    // made. Empty (after ERROR) when it cannot be made: a name that could not be made for
    // another reason stays listed.
    std::optional<boost::filesystem::path> Do();

private:
    // Every stage is made with both; not every one needs both.
    [[maybe_unused]] InstallerAppContext& app_;
    [[maybe_unused]] PipelineContext& context_;
};

class FindMaintenanceInstallPath {
public:
    FindMaintenanceInstallPath(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    // The context's install_path. Never empty.
    std::optional<boost::filesystem::path> Do() const;

private:
    // Every stage is made with both; not every one needs both.
    [[maybe_unused]] InstallerAppContext& app_;
    [[maybe_unused]] PipelineContext& context_;
};

class CopyLocalMaintenance {
public:
    CopyLocalMaintenance(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    // CopyAppDir(src, dst), once the installed tree passed the start rule: its maintenance
    // program (StartableMaintenance(src, src / "maintenance")) and every folder from the
    // system's root down to it. Empty (after ERROR naming src, and the start rule's own
    // line) when a program was found but none may start, or when the copy failed; a tree
    // without any is copied.
    std::optional<boost::filesystem::path> Do(const boost::filesystem::path& src,
                                              const boost::filesystem::path& dst);

private:
    // Every stage is made with both; not every one needs both.
    [[maybe_unused]] InstallerAppContext& app_;
    [[maybe_unused]] PipelineContext& context_;
};

class GetMaintenanceExe {
public:
    GetMaintenanceExe(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    // StartableMaintenance(dir, own), `own` being "maintenance" at the top of the application
    // folder's copy in `dir` (named as the context's maintenance_install_path).
    std::optional<ExecutablePaths> Do(const boost::filesystem::path& dir) const;

private:
    // Every stage is made with both; not every one needs both.
    [[maybe_unused]] InstallerAppContext& app_;
    [[maybe_unused]] PipelineContext& context_;
};

}  // namespace ovra::zenkard
