#include "base/process/thread_name.h"

#include <pthread.h>

#include <cstring>

#include "base/text/utf8.h"

namespace ovra {

namespace {

// The kernel's limit, without the terminating zero.
constexpr std::size_t kMaxNameBytes = 15;

}  // namespace

std::wstring GetCurrentThreadName() {
    char name[kMaxNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return {};
    return detail::DecodeUtf8Replacing(name, std::strlen(name));
}

void SetCurrentThreadName(const StringView& name) {
    std::string bytes = detail::EncodeUtf8Replacing(name.data(), name.size(), '?');
    if (bytes.size() > kMaxNameBytes) {
        std::size_t cut = kMaxNameBytes;
        // Do not leave half of a multi-byte character behind.
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
        bytes.resize(cut);
    }
    pthread_setname_np(pthread_self(), bytes.c_str());
}

}  // namespace ovra
