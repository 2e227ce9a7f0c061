#include "base/process/thread_name.h"

#include <sys/prctl.h>

#include <cstring>
#include <cwchar>

#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/text/stack_string.h"

namespace ovra {

std::wstring GetCurrentThreadName() {
    char name[32] = {};  // the system writes at most 16 bytes with the terminator
    if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0) return std::wstring();
    try {
        return DecodeString<Encoding::ASCII>(name, std::strlen(name),
                                             detail::BaseReplacePolicy<wchar_t>(L'?'));
    } catch (...) {
        return std::wstring();
    }
}

void SetCurrentThreadName(const StringView& name) {
    const std::size_t length =
        name.size() == StringView::npos ? std::wcslen(name.data()) : name.size();
    BinaryStackString<128> bytes;
    EncodeString<Encoding::ASCII>(StlContainerAllocator<BinaryStackString<128>>(bytes), name.data(),
                                  length, detail::BaseReplacePolicy<char>('?'));
    ::prctl(PR_SET_NAME, bytes.c_str(), 0, 0, 0);
}

}  // namespace ovra
