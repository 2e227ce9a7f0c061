/*
 * Splits and joins file URIs and keeps a table from protocol to holder, from which Get makes
 * drivers. One reader-writer lock guards the table: registering and unregistering take it alone,
 * while lookups share it.
 */
#include "base/files/file_driver.h"

#include <boost/thread/shared_mutex.hpp>
#include <boost/unordered_map.hpp>
#include <mutex>
#include <shared_mutex>

#include "base/text/exception.h"

namespace ovra {

class FileDriverRegistry::Impl {
public:
    boost::unordered_map<std::wstring, std::shared_ptr<IHolder>> holders;
    mutable boost::shared_mutex lock;
};

std::pair<std::wstring, std::wstring> FileDriver::ParseURI(const StringView& uri) {
    const uint64_t colon = uri.find(L":");
    if (colon == StringView::npos) {
        throw Exception(-1, L"Неверный формат URI файла в БД '" + uri.to_string() + L"'");
    }
    return {uri.left(colon).to_string(), uri.substr(colon + 1).to_string()};
}

std::wstring FileDriver::FormatURI(const StringView& protocol, const StringView& path) {
    std::wstring uri;
    uri.reserve(protocol.size() + path.size() + 1);
    uri.append(protocol.data(), protocol.size());
    uri.push_back(L':');
    uri.append(path.data(), path.size());
    return uri;
}

FileDriverRegistry::FileDriverRegistry() : impl_(std::make_unique<Impl>()) {}
FileDriverRegistry::~FileDriverRegistry() = default;

FileDriverRegistry& FileDriverRegistry::Instance() {
    static FileDriverRegistry registry;
    return registry;
}

void FileDriverRegistry::PushHolder(std::wstring protocol, std::shared_ptr<IHolder> holder) {
    std::unique_lock lock(impl_->lock);
    // emplace does nothing when the key exists, so the first holder registered for a protocol
    // wins.
    impl_->holders.emplace(std::move(protocol), std::move(holder));
}

void FileDriverRegistry::UnRegister(const std::wstring& protocol) {
    std::unique_lock lock(impl_->lock);
    impl_->holders.erase(protocol);
}

std::unique_ptr<FileDriver> FileDriverRegistry::Get(const std::wstring& spec) const {
    const std::wstring::size_type slash = spec.find(L'/');
    // Without a slash the position is npos, and substr then takes the whole text as the protocol.
    const std::wstring protocol = spec.substr(0, slash);
    std::unique_ptr<FileDriver> driver;
    {
        // Held until Create returns, so the holder cannot be unregistered while it is working.
        std::shared_lock lock(impl_->lock);
        const auto it = impl_->holders.find(protocol);
        if (it == impl_->holders.end()) {
            throw Exception(-1, L"Не найден драйвер для протокола '" + protocol + L"'");
        }
        driver = it->second->Create();
    }
    // Runs after the lock is released, so slow parameter handling does not hold up registrations.
    // For "s3/" the driver gets an empty text; for "s3" the call is not made.
    if (slash != std::wstring::npos) driver->SetParameters(StringView(spec).substr(slash + 1));
    return driver;
}

}  // namespace ovra
