#include "installer/trust/account_entry.h"

#include <pwd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

#include "installer/app/log_lines.h"

namespace ovra::zenkard {

namespace {

// Room for one entry of the user database; the lookup asks for more when needed.
constexpr std::size_t kAccountRoom = 16384;
// No real entry needs more; a lookup that still asks for more fails.
constexpr std::size_t kMostAccountRoom = 1 << 24;

std::string AccountField(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

std::optional<AccountEntry> LookUpAccount(uid_t uid) {
    std::vector<char> room(kAccountRoom);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(uid, &entry, room.data(), room.size(), &found)) == ERANGE &&
           room.size() < kMostAccountRoom) {
        room.resize(room.size() * 2);
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return AccountEntry{AccountField(found->pw_name), AccountField(found->pw_dir), found->pw_gid};
}

std::wstring AccountText(uid_t uid) {
    const std::wstring number = L"uid " + std::to_wstring(uid);
    const std::optional<AccountEntry> account = LookUpAccount(uid);
    if (!account || account->name.empty()) return number;
    const std::string& name = account->name;
    return DecodeToWString(BinaryStringView(name.data(), name.size()), Encoding::UTF8) + L" (" +
           number + L")";
}

}  // namespace ovra::zenkard
