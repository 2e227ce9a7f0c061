#include "installer/trust/access_acl.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <type_traits>

namespace ovra::zenkard {

namespace {

struct AclFree {
    void operator()(void* object) const { ::acl_free(object); }
};
using OwnedAcl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

// Whether `entry` gives write; nothing when it cannot be read.
std::optional<bool> Writes(acl_entry_t entry) {
    acl_permset_t permissions = nullptr;
    if (::acl_get_permset(entry, &permissions) != 0) return std::nullopt;
    const int writes = ::acl_get_perm(permissions, ACL_WRITE);
    if (writes < 0) return std::nullopt;
    return writes == 1;
}

// The user or group id `entry` names; nothing when it cannot be read.
template <typename Id>
std::optional<Id> Qualifier(acl_entry_t entry) {
    const std::unique_ptr<Id, AclFree> id(static_cast<Id*>(::acl_get_qualifier(entry)));
    if (!id) return std::nullopt;
    return *id;
}

std::optional<AclWriters> Writers(acl_t read, mode_t mode, int& error) {
    if (read == nullptr) {
        // Nothing beyond the mode to read.
        if (errno == ENOTSUP) return AclWriters{(mode & S_IWGRP) != 0, {}, {}};
        error = errno;
        return std::nullopt;
    }
    const OwnedAcl acl(read);
    AclWriters writers;
    // A minimal ACL has no mask: nothing limits its group entry.
    bool maskWrites = true;
    acl_entry_t entry = nullptr;
    int got = ::acl_get_entry(acl.get(), ACL_FIRST_ENTRY, &entry);
    for (; got == 1; got = ::acl_get_entry(acl.get(), ACL_NEXT_ENTRY, &entry)) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        const std::optional<bool> writes = Writes(entry);
        if (::acl_get_tag_type(entry, &tag) != 0 || !writes) break;
        if (tag == ACL_MASK) {
            maskWrites = *writes;
        } else if (tag == ACL_GROUP_OBJ) {
            writers.owningGroup = *writes;
        } else if (tag == ACL_USER && *writes) {
            const std::optional<uid_t> user = Qualifier<uid_t>(entry);
            if (!user) break;
            writers.users.push_back(*user);
        } else if (tag == ACL_GROUP && *writes) {
            const std::optional<gid_t> group = Qualifier<gid_t>(entry);
            if (!group) break;
            writers.groups.push_back(*group);
        }
    }
    if (got != 0) {
        error = errno != 0 ? errno : EINVAL;
        return std::nullopt;
    }
    // The mask limits the named entries and the owning group alike.
    if (!maskWrites) return AclWriters{};
    return writers;
}

}  // namespace

std::optional<AclWriters> ReadAclWriters(const boost::filesystem::path& path, mode_t mode,
                                         int& error) {
    errno = 0;
    return Writers(::acl_get_file(path.c_str(), ACL_TYPE_ACCESS), mode, error);
}

std::optional<AclWriters> ReadAclWriters(int fd, mode_t mode, int& error) {
    errno = 0;
    return Writers(::acl_get_fd(fd), mode, error);
}

}  // namespace ovra::zenkard
