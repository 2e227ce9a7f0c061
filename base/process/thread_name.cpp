#include "base/process/thread_name.h"

#include <sys/prctl.h>

#include <cstring>
#include <cwchar>

#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/text/stack_string.h"

namespace ovra {
namespace {

// The name this thread last gave itself here (the system keeps at most 15 bytes): asked for
// with every per-request log context, it then costs no system call. Plain bytes, so that it
// stays readable while the thread's other objects are destroyed.
thread_local char t_name[16] = {};
thread_local bool t_named = false;

std::wstring DecodeThreadName(const char* name) {
    try {
        return DecodeString<Encoding::ASCII>(name, std::strlen(name),
                                             detail::BaseReplacePolicy<wchar_t>(L'?'));
    } catch (...) {
        return std::wstring();
    }
}

bool ReadSystemName(char (&name)[16]) {
    char read[32] = {};  // the system writes at most 16 bytes with the terminator
    if (::prctl(PR_GET_NAME, read, 0, 0, 0) != 0) return false;
    const std::size_t length = ::strnlen(read, sizeof name - 1);
    std::memcpy(name, read, length);
    name[length] = '\0';
    return true;
}

}  // namespace

std::wstring GetCurrentThreadName() {
    if (t_named) return DecodeThreadName(t_name);
    char name[16] = {};
    if (!ReadSystemName(name)) return std::wstring();
    return DecodeThreadName(name);
}

void SetCurrentThreadName(const StringView& name) {
    const std::size_t length =
        name.size() == StringView::npos ? std::wcslen(name.data()) : name.size();
    BinaryStackString<128> bytes;
    EncodeString<Encoding::ASCII>(StlContainerAllocator<BinaryStackString<128>>(bytes), name.data(),
                                  length, detail::BaseReplacePolicy<char>('?'));
    ::prctl(PR_SET_NAME, bytes.c_str(), 0, 0, 0);
    t_named = ReadSystemName(t_name);
}

}  // namespace ovra
