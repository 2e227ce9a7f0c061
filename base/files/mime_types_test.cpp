/*
 * Checks the extension lookup through tables of inputs and expected types, first with bare
 * extensions and then with whole paths. The first test compares the flagged lookup with the
 * std::wstring overload, so the two cannot drift apart unnoticed.
 */
#include "base/files/mime_types.h"

#include <gtest/gtest.h>

namespace ovra::filesystem {
namespace {

TEST(MimeTypes, ByExtensionIgnoringCase) {
    // The unknown rows fail for different reasons. ".x" is below the minimum of 3 characters and
    // ".webmanifests", with 13, is above the maximum of 12. "png" and "report.pdf" pass the length
    // check but equal no key, since keys start with the dot.
    const struct {
        const wchar_t* extension;
        const wchar_t* type;
        bool charset;
    } cases[] = {
        {L".PNG", L"image/png", false},
        {L".png", L"image/png", false},
        {L".Html", L"text/html", true},
        {L".webmanifest", L"application/manifest+json", true},
        {L".xhtml", L"application/javascript", true},
        {L".wml", L"application/javascript", true},
        {L".7z", L"application/x-7z-compressed", false},
        {L".3gp", L"video/3gpp", false},
        {L".zip", L"application/zip", false},
        {L".xpi", L"application/x-xpinstall", false},
        {L".appcache", L"text/cache-manifest", true},
        {L".xsl", L"application/xslt+xml", true},
        {L".vtt", L"text/vtt", true},
        {L".kvetdoc", L"application/vnd.kvet.doc", false},
        {L".docx", L"application/vnd.openxmlformats-officedocument.wordprocessingml.document ",
         false},
        {L"png", L"application/octet-stream", false},
        {L".x", L"application/octet-stream", false},
        {L".webmanifests", L"application/octet-stream", false},
        {L"report.pdf", L"application/octet-stream", false},
        {L".unknown", L"application/octet-stream", false},
    };
    for (const auto& c : cases) {
        const auto [type, charset] = GetFileMimeTypeWithCharset(c.extension);
        EXPECT_EQ(type.to_string(), c.type) << c.extension;
        EXPECT_EQ(charset, c.charset) << c.extension;
        EXPECT_EQ(GetFileMimeType(std::wstring(c.extension)).to_string(), c.type);
    }
}

TEST(MimeTypes, ByPathExtension) {
    // Only the part from the last dot of the file name counts: "archive.tar.GZ" is looked up as
    // ".gz", which neither table holds, and the dot in "dir.d/file" belongs to a folder, so the
    // extension is empty.
    const struct {
        const char* path;
        const wchar_t* type;
    } cases[] = {
        {"report.pdf", L"application/pdf"},
        {"/var/data/archive.tar.GZ", L"application/octet-stream"},
        {"/var/data/photo.JPG", L"image/jpeg"},
        {"noextension", L"application/octet-stream"},
        {".txt", L"text/plain"},
        {"dir.d/file", L"application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileMimeType(boost::filesystem::path(c.path)).to_string(), c.type) << c.path;
    }
}

}  // namespace
}  // namespace ovra::filesystem
