// File URIs ("protocol:path") and the registry of file drivers that turns a URI's protocol
// into a driver object. The library registers no driver itself.
//
//   auto [protocol, path] = ovra::FileDriver::ParseURI(L"db:folder/a:b.txt");
//   // protocol L"db", path L"folder/a:b.txt"
//
// A program registers its drivers by protocol and asks the registry for one:
//
//   struct S3Holder : ovra::FileDriverRegistry::IHolder {
//       std::unique_ptr<ovra::FileDriver> Create() override;   // a new driver of the program
//   };
//   void OpenBucket() {
//       ovra::FileDriverRegistry::Instance().PushHolder(L"s3", std::make_shared<S3Holder>());
//       std::unique_ptr<ovra::FileDriver> driver =
//           ovra::FileDriverRegistry::Instance().Get(L"s3/bucket");  // SetParameters(L"bucket")
//   }
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

#include "base/text/string_view.h"

namespace ovra {

class FileDriver {
public:
    virtual ~FileDriver() = default;

    // The operations a program's drivers implement; the library never calls them.
    virtual std::unique_ptr<std::istream> OpenForReading(const StringView& path) = 0;
    virtual std::unique_ptr<std::ostream> OpenForWriting(const StringView& path) = 0;
    virtual bool Remove(const StringView& path) = 0;
    virtual bool Exists(const StringView& path) = 0;
    // The text after the "/" of the registry key, when there was one.
    virtual void SetParameters(const StringView& parameters) = 0;

    // Splits at the first ":" (the path may hold more); no escaping. Throws ovra::Exception
    // (code -1) "Неверный формат URI файла в БД '<uri>'" without one.
    static std::pair<std::wstring, std::wstring> ParseURI(const StringView& uri);
    static std::wstring FormatURI(const StringView& protocol, const StringView& path);
};

// Any thread may use the registry. A holder's Create runs under the registry's shared lock
// and must not register or unregister in the same registry.
class FileDriverRegistry {
public:
    class IHolder {
    public:
        virtual ~IHolder() = default;
        virtual std::unique_ptr<FileDriver> Create() = 0;
    };

    FileDriverRegistry();
    ~FileDriverRegistry();
    FileDriverRegistry(const FileDriverRegistry&) = delete;
    FileDriverRegistry& operator=(const FileDriverRegistry&) = delete;

    static FileDriverRegistry& Instance();

    // Registers the holder unless the protocol (compared exactly) already has one, which then
    // stays.
    void PushHolder(std::wstring protocol, std::shared_ptr<IHolder> holder);
    // An absent protocol is no error.
    void UnRegister(const std::wstring& protocol);
    // A new driver for the protocol before the first "/" of `spec`, given the text after it
    // as parameters. Throws ovra::Exception (code -1) "Не найден драйвер для протокола
    // '<protocol>'"; errors of Create and SetParameters pass on.
    std::unique_ptr<FileDriver> Get(const std::wstring& spec) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra
