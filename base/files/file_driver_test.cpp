#include "base/files/file_driver.h"

#include <gtest/gtest.h>

#include <boost/optional/optional.hpp>
#include <istream>
#include <ostream>

#include "base/files/test_temp_folder.h"

namespace ovra {
namespace {

using test::ThrownMessage;

TEST(FileDriver, SplitsAndJoinsURIs) {
    const struct {
        const wchar_t* uri;
        const wchar_t* protocol;
        const wchar_t* path;
    } cases[] = {
        {L"db:folder/a:b.txt", L"db", L"folder/a:b.txt"},
        {L":x", L"", L"x"},
        {L"x:", L"x", L""},
    };
    // Each URI is split and joined again, and the join must give back the original text, even with
    // an empty protocol or path.
    for (const auto& c : cases) {
        const auto [protocol, path] = FileDriver::ParseURI(c.uri);
        EXPECT_EQ(protocol, c.protocol);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(FileDriver::FormatURI(protocol, path), c.uri);
    }
    EXPECT_EQ(FileDriver::FormatURI(L"", L""), L":");
    EXPECT_EQ(ThrownMessage([] { FileDriver::ParseURI(L"abc"); }),
              L"Неверный формат URI файла в БД 'abc'");
    EXPECT_EQ(ThrownMessage([] { FileDriver::ParseURI(L""); }),
              L"Неверный формат URI файла в БД ''");
}

class RecordingDriver : public FileDriver {
public:
    explicit RecordingDriver(std::wstring tag) : tag(std::move(tag)) {}
    std::unique_ptr<std::istream> OpenForReading(const StringView&) override { return nullptr; }
    std::unique_ptr<std::ostream> OpenForWriting(const StringView&) override { return nullptr; }
    bool Remove(const StringView&) override { return false; }
    bool Exists(const StringView&) override { return false; }
    // The text "fail" is the agreed trigger for an exception, used to show that errors from here
    // pass out of Get unchanged.
    void SetParameters(const StringView& text) override {
        if (text == L"fail") throw Exception(L"bad parameters");
        parameters = text.to_string();
    }
    std::wstring tag;
    // Left unset until SetParameters runs, which separates "never called" from "called with an
    // empty text".
    boost::optional<std::wstring> parameters;
};

class Holder : public FileDriverRegistry::IHolder {
public:
    explicit Holder(std::wstring tag) : tag_(std::move(tag)) {}
    std::unique_ptr<FileDriver> Create() override {
        return std::make_unique<RecordingDriver>(tag_);
    }

private:
    std::wstring tag_;
};

// The reference is valid only while the driver lives. With a temporary from Get that is until the
// end of the full expression, so the checks read the value in the same statement.
RecordingDriver& AsRecording(const std::unique_ptr<FileDriver>& driver) {
    return dynamic_cast<RecordingDriver&>(*driver);
}

TEST(FileDriverRegistry, CreatesDriversByProtocolWithParameters) {
    FileDriverRegistry registry;
    registry.PushHolder(L"s3", std::make_shared<Holder>(L"first"));
    // This second registration must have no effect; the tag check below expects "first".
    registry.PushHolder(L"s3", std::make_shared<Holder>(L"second"));

    EXPECT_EQ(AsRecording(registry.Get(L"s3/bucket")).parameters.value_or(L"(none)"), L"bucket");
    EXPECT_EQ(AsRecording(registry.Get(L"s3/")).parameters.value_or(L"(none)"), L"");
    const auto plain = registry.Get(L"s3");
    EXPECT_FALSE(AsRecording(plain).parameters);
    EXPECT_EQ(AsRecording(plain).tag, L"first");
    // Protocols are compared exactly, so a capital S is a different, unknown one.
    EXPECT_EQ(ThrownMessage([&] { registry.Get(L"S3"); }), L"Не найден драйвер для протокола 'S3'");
    EXPECT_EQ(ThrownMessage([&] { registry.Get(L"s3/fail"); }), L"bad parameters");

    registry.UnRegister(L"s3");
    registry.UnRegister(L"absent");
    EXPECT_NE(ThrownMessage([&] { registry.Get(L"s3"); }), L"");
    // Once the protocol has been unregistered, a new holder can take its place.
    registry.PushHolder(L"s3", std::make_shared<Holder>(L"third"));
    EXPECT_EQ(AsRecording(registry.Get(L"s3")).tag, L"third");
    EXPECT_EQ(&FileDriverRegistry::Instance(), &FileDriverRegistry::Instance());
}

}  // namespace
}  // namespace ovra
