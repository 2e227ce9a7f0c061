/*
 * Asks the password database first and the terminal login second, decoding whichever answers.
 */
#include "base/config/os_user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "base/text/encoding.h"

namespace ovra {

namespace {

std::wstring FromUtf8(const char* name) {
    return DecodeString(name, std::strlen(name), Encoding::UTF8, ExceptionThrowPolicy());
}

}  // namespace

std::optional<std::wstring> GetOSUserName() {
    // getpwuid_r rather than getpwuid: the entry must not be shared with other threads.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit. The strings of the entry point into this buffer, so
    // it must outlive the decoding.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing user also returns 0, with found left null.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && found->pw_name[0] != '\0')
        return FromUtf8(found->pw_name);
    char login[257] = {};
    if (getlogin_r(login, sizeof login) == 0) return FromUtf8(login);
    return std::nullopt;
}

}  // namespace ovra
