/*
 * Works out the folder, name and extension of the two log streams from one process-wide prefix and
 * the application data path. The prefix is reduced to a bare file name once, when it is set, so
 * the name builders can join it without checking again.
 */
#include "base/log/log_file_location.h"

#include "base/files/path_helpers.h"
#include "base/files/special_folders.h"

namespace ovra::logging {

namespace {

// A function-local static is built on first use, so the prefix can be set or read even during
// static initialisation.
std::wstring& Prefix() {
    static std::wstring prefix;
    return prefix;
}

// The prefix comes from the command line: whatever it says, it must not lead the log
// files out of the log folder.
std::wstring ReduceToFileName(std::wstring prefix) {
    const std::size_t slash = prefix.rfind(L'/');
    if (slash != std::wstring::npos) prefix.erase(0, slash + 1);
    // Tested after the cut, because the cut can produce these names: "a/.." becomes ".." and then
    // empty.
    if (prefix == L"." || prefix == L"..") prefix.clear();
    return prefix;
}

}  // namespace

void SetLogFilePrefix(std::wstring prefix) { Prefix() = ReduceToFileName(std::move(prefix)); }

const std::wstring& LogFilePrefix() { return Prefix(); }

std::wstring LogDirectory() {
    return filesystem::PathStr(filesystem::ApplicationDataPath() / "logs");
}

void RpcEvents::Path(std::wstring& out) { out = LogDirectory(); }
void RpcEvents::Name(std::wstring& out) { out = log::detail::MakePrefixedStreamName(L"events"); }
void RpcEvents::Ext(std::wstring& out) { out = L"log"; }

void RpcErrors::Path(std::wstring& out) { out = LogDirectory(); }
void RpcErrors::Name(std::wstring& out) { out = log::detail::MakePrefixedStreamName(L"errors"); }
void RpcErrors::Ext(std::wstring& out) { out = L"log"; }

}  // namespace ovra::logging

namespace ovra::log::detail {

std::wstring MakePrefixedStreamName(const std::wstring& word) {
    const std::wstring& prefix = logging::LogFilePrefix();
    return prefix.empty() ? word : prefix + L"-" + word;
}

}  // namespace ovra::log::detail
