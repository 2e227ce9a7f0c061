// Shared pieces of this folder's tests: an answer computed in a child process with a mount
// namespace of its own, so that the child may mount over the machine's files (its /tmp, its
// account database) and become another user while the test process keeps its own; an access
// ACL set as setfacl sets it.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/path.hpp>
#include <functional>
#include <optional>
#include <string>

namespace ovra::zenkard::testing {

// The text `answer` gives in a child process whose mounts, a private copy of the machine's
// taken as the child starts, no other process sees; `answer` arranges the rest it needs
// (mounts, user) itself and gives nothing when it cannot. Nothing as well when the child
// cannot be started or its namespace made, or it ends otherwise. Needs root.
inline std::optional<std::string> InOwnMountNamespace(
    const std::function<std::optional<std::string>()>& answer) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(1);
        }
        const std::optional<std::string> text = answer();
        if (!text) ::_exit(1);
        const bool written =
            ::write(pipe[1], text->data(), text->size()) == static_cast<ssize_t>(text->size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = ::read(pipe[0], chunk, sizeof chunk)) > 0;) text.append(chunk, got);
    ::close(pipe[0]);
    int exit = 0;
    if (child < 0 || ::waitpid(child, &exit, 0) != child || !WIFEXITED(exit) ||
        WEXITSTATUS(exit) != 0) {
        return std::nullopt;
    }
    return text;
}

// Sets the access ACL `text` (setfacl's long form, "u::rwx,g::r-x,o::r-x,u:4242:rwx,m::rwx")
// on `path`; the mode's group bits become its mask, as setfacl leaves them. False when the
// text is no ACL or it cannot be set.
inline bool SetAccessAcl(const boost::filesystem::path& path, const char* text) {
    const acl_t acl = ::acl_from_text(text);
    if (acl == nullptr) return false;
    const bool set = ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free(acl);
    return set;
}

}  // namespace ovra::zenkard::testing
