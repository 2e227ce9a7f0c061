/*
 * Maps a file extension to a MIME type by searching two constant tables, where the table that
 * holds the match also decides the character-set flag. The pointer, string and path overloads turn
 * their argument into a StringView and reach GetFileMimeTypeWithCharset, which checks the length,
 * lower-cases a copy and calls Find on the plain table and then on the charset table. Whatever is
 * found in neither gets the default type with the flag off. No state changes between calls, and
 * the results view string literals, so they outlive the caller's argument.
 */
#include "base/files/mime_types.h"

#include <algorithm>
#include <cstring>

#include "base/files/path_helpers.h"
#include "base/text/char_class.h"

namespace ovra::filesystem {

namespace {

// Keys are written in lower case with their leading dot, because the lookup compares them with a
// lower-cased copy of the caller's text. An entry with a capital letter could never match.
struct MimeEntry {
    const wchar_t* extension;
    const wchar_t* type;
};

// Both tables are sorted by extension in character-code order, for a halving search.
constexpr MimeEntry kPlainTypes[] = {
    {L".3gp", L"video/3gpp"},
    {L".3gpp", L"video/3gpp"},
    {L".7z", L"application/x-7z-compressed"},
    {L".aac", L"audio/mp4"},
    {L".ai", L"application/postscript"},
    {L".asf", L"video/x-ms-asf"},
    {L".asx", L"video/x-ms-asf"},
    {L".avi", L"video/x-msvideo"},
    {L".bbaw", L"application/x-bb-appworld"},
    {L".bin", L"application/octet-stream"},
    {L".bmp", L"image/bmp"},
    {L".cco", L"application/x-cocoa"},
    {L".crt", L"application/x-x509-ca-cert"},
    {L".crx", L"application/x-chrome-extension"},
    {L".cur", L"image/x-icon"},
    {L".deb", L"application/octet-stream"},
    {L".der", L"application/x-x509-ca-cert"},
    {L".dll", L"application/octet-stream"},
    {L".dmg", L"application/octet-stream"},
    {L".doc", L"application/msword"},
    {L".docm", L"application/vnd.ms-word.document.macroEnabled.12"},
    {L".docx", L"application/vnd.openxmlformats-officedocument.wordprocessingml.document "},
    {L".dot", L"application/msword"},
    {L".dotm", L"application/vnd.ms-word.template.macroEnabled.12"},
    {L".dotx", L"application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {L".ear", L"application/java-archive"},
    {L".eot", L"application/vnd.ms-fontobject"},
    {L".eps", L"application/postscript"},
    {L".exe", L"application/octet-stream"},
    {L".f4a", L"audio/mp4"},
    {L".f4b", L"audio/mp4"},
    {L".f4p", L"video/mp4"},
    {L".f4v", L"video/mp4"},
    {L".flv", L"video/x-flv"},
    {L".gif", L"image/gif"},
    {L".heic", L"image/heic"},
    {L".heif", L"image/heif"},
    {L".hqx", L"application/mac-binhex40"},
    {L".ico", L"image/x-icon"},
    {L".img", L"application/octet-stream"},
    {L".iso", L"application/octet-stream"},
    {L".jar", L"application/java-archive"},
    {L".jardiff", L"application/x-java-archive-diff"},
    {L".jng", L"image/x-jng"},
    {L".jnlp", L"application/x-java-jnlp-file"},
    {L".jpeg", L"image/jpeg"},
    {L".jpg", L"image/jpeg"},
    {L".kar", L"audio/midi"},
    {L".kmz", L"application/vnd.google-earth.kmz"},
    {L".kvetdoc", L"application/vnd.kvet.doc"},
    {L".m4a", L"audio/mp4"},
    {L".m4v", L"video/mp4"},
    {L".mid", L"audio/midi"},
    {L".midi", L"audio/midi"},
    {L".mkv", L"video/x-matroska"},
    {L".mng", L"video/x-mng"},
    {L".mov", L"video/quicktime"},
    {L".mp3", L"audio/mpeg"},
    {L".mp4", L"video/mp4"},
    {L".mpe", L"video/mpeg"},
    {L".mpeg", L"video/mpeg"},
    {L".mpg", L"video/mpeg"},
    {L".msi", L"application/octet-stream"},
    {L".msm", L"application/octet-stream"},
    {L".msp", L"application/octet-stream"},
    {L".odp", L"application/vnd.oasis.opendocument.presentation"},
    {L".ods", L"application/vnd.oasis.opendocument.spreadsheet"},
    {L".odt", L"application/vnd.oasis.opendocument.text"},
    {L".oex", L"application/x-opera-extension"},
    {L".oga", L"audio/ogg"},
    {L".ogg", L"audio/ogg"},
    {L".ogv", L"video/ogg"},
    {L".opus", L"audio/ogg"},
    {L".otf", L"application/font-sfnt"},
    {L".pdb", L"application/x-pilot"},
    {L".pdf", L"application/pdf"},
    {L".pem", L"application/x-x509-ca-cert"},
    {L".pkpass", L"application/vnd.apple.pkpass"},
    {L".pl", L"application/x-perl"},
    {L".pm", L"application/x-perl"},
    {L".png", L"image/png"},
    {L".pot", L"application/vnd.ms-powerpoint"},
    {L".potm", L"application/vnd.ms-powerpoint.template.macroEnabled.12"},
    {L".potx", L"application/vnd.openxmlformats-officedocument.presentationml.template"},
    {L".pps", L"application/vnd.ms-powerpoint"},
    {L".ppsm", L"application/vnd.ms-powerpoint.slideshow.macroEnabled.12"},
    {L".ppsx", L"application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {L".ppt", L"application/vnd.ms-powerpoint"},
    {L".pptm", L"application/vnd.ms-powerpoint.presentation.macroEnabled.12"},
    {L".pptx", L"application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {L".prc", L"application/x-pilot"},
    {L".ps", L"application/postscript"},
    {L".ra", L"audio/x-realaudio"},
    {L".rar", L"application/x-rar-compressed"},
    {L".rpm", L"application/x-redhat-package-manager"},
    {L".rtf", L"application/rtf"},
    {L".run", L"application/x-makeself"},
    {L".safariextz", L"application/octet-stream"},
    {L".sea", L"application/x-sea"},
    {L".sit", L"application/x-stuffit"},
    {L".swf", L"application/x-shockwave-flash"},
    {L".tcl", L"application/x-tcl"},
    {L".tif", L"image/tiff"},
    {L".tiff", L"image/tiff"},
    {L".tk", L"application/x-tcl"},
    {L".torrent", L"application/x-bittorrent"},
    {L".ttc", L"application/x-font-ttf"},
    {L".ttf", L"application/x-font-ttf"},
    {L".war", L"application/java-archive"},
    {L".wasm", L"application/wasm"},
    {L".wav", L"audio/x-wav"},
    {L".wbmp", L"image/vnd.wap.wbmp"},
    {L".webm", L"video/webm"},
    {L".webp", L"image/webp"},
    {L".wmlc", L"application/vnd.wap.wmlc"},
    {L".wmv", L"video/x-ms-wmv"},
    {L".woff", L"application/font-woff"},
    {L".woff2", L"application/font-woff2"},
    {L".xls", L"application/vnd.ms-excel"},
    {L".xlsb", L"application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
    {L".xlsx", L"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {L".xpi", L"application/x-xpinstall"},
    {L".zip", L"application/zip"},
};

// A match here sets the flag in the result to true, so moving an entry between the tables changes
// what callers are told about the charset parameter. An extension must stand in one table only:
// the plain table is searched first and would hide a second entry here.
constexpr MimeEntry kCharsetTypes[] = {
    {L".appcache", L"text/cache-manifest"},
    {L".atom", L"application/atom+xml"},
    {L".css", L"text/css"},
    {L".geojson", L"application/vnd.geo+json"},
    {L".htc", L"text/x-component"},
    {L".htm", L"text/html"},
    {L".html", L"text/html"},
    {L".jad", L"text/vnd.sun.j2me.app-descriptor"},
    {L".js", L"application/javascript"},
    {L".json", L"application/json"},
    {L".jsonld", L"application/ld+json"},
    {L".kml", L"application/vnd.google-earth.kml+xml"},
    {L".map", L"application/json"},
    {L".mml", L"text/mathml"},
    {L".py", L"text/x-python"},
    {L".rdf", L"application/xml"},
    {L".rss", L"application/rss+xml"},
    {L".shtml", L"text/html"},
    {L".svg", L"image/svg+xml"},
    {L".svgz", L"image/svg+xml"},
    {L".tmpl", L"application/javascript"},
    {L".topojson", L"application/json"},
    {L".txt", L"text/plain"},
    {L".vcard", L"text/vcard"},
    {L".vcf", L"text/vcard"},
    {L".vtt", L"text/vtt"},
    {L".webapp", L"application/x-web-app-manifest+json"},
    {L".webmanifest", L"application/manifest+json"},
    {L".wml", L"application/javascript"},
    {L".xhtml", L"application/javascript"},
    {L".xloc", L"text/vnd.rim.location.xloc"},
    {L".xml", L"application/xml"},
    {L".xsl", L"application/xslt+xml"},
};

// Returned as a view, so it has to be static storage like the literals in the tables.
constexpr wchar_t kDefaultType[] = L"application/octet-stream";
// Counts the dot. The longest key, ".webmanifest", has exactly 12 characters. This is also the
// size of the stack buffer in GetFileMimeTypeWithCharset, so a longer key added to a table would
// stay unreachable until this value is raised.
constexpr std::size_t kMaxExtension = 12;

// Halving search in [first, last), which must be sorted by extension; an entry out of order can be
// missed or can hide its neighbours. Returns the literal from the table, or null when no extension
// equals the key. The key must already be in lower case.
const wchar_t* Find(const MimeEntry* first, const MimeEntry* last, const StringView& key) {
    const auto it =
        std::lower_bound(first, last, key, [](const MimeEntry& entry, const StringView& k) {
            return StringView(entry.extension) < k;
        });
    // lower_bound gives the first entry that is not less than the key, which need not be equal to
    // it. For ".jpe" it stops at ".jpeg", and the comparison turns that into null. For a key above
    // the last entry it gives `last`, which must not be read, so that test comes first.
    return it != last && StringView(it->extension) == key ? it->type : nullptr;
}

}  // namespace

std::pair<StringView, bool> GetFileMimeTypeWithCharset(const StringView& extension) {
    // The upper limit must be checked before the copy below, since it keeps the copy within the
    // buffer. The lower limit matches the shortest keys, such as ".7z" and ".js", and also turns
    // away an empty extension.
    if (extension.size() < 3 || extension.size() > kMaxExtension) return {kDefaultType, false};
    wchar_t lower[kMaxExtension];
    // The argument is a view of the caller's text, so lower-casing is done on a copy. memcpy
    // counts bytes, hence the factor. No terminator is written, which is why the key below is
    // built with an explicit length.
    std::memcpy(lower, extension.data(), extension.size() * sizeof(wchar_t));
    to_lower(lower, extension.size());
    // Views the local buffer and is valid only during this call. It is used for comparing and
    // never returned; the type that Find gives back comes from the table.
    const StringView key(lower, extension.size());
    if (const wchar_t* type = Find(std::begin(kPlainTypes), std::end(kPlainTypes), key)) {
        return {type, false};
    }
    // Keys are compared whole, so the two tables can hold extensions that share a beginning:
    // ".wmlc" is answered by the plain table, while ".wml" finds no equal there and is answered
    // here.
    if (const wchar_t* type = Find(std::begin(kCharsetTypes), std::end(kCharsetTypes), key)) {
        return {type, true};
    }
    return {kDefaultType, false};
}

// The other overloads end here. The charset flag is dropped, so callers that need it must use
// GetFileMimeTypeWithCharset.
StringView GetFileMimeType(StringView extension) {
    return GetFileMimeTypeWithCharset(extension).first;
}

// Gives a wide literal an exact match. Without this overload the call would be ambiguous, because
// a wchar_t pointer converts equally well to StringView, std::wstring and path.
StringView GetFileMimeType(const wchar_t* extension) {
    return GetFileMimeType(StringView(extension));
}

// Needed for the same reason: a std::wstring could otherwise become either a StringView or a path.
StringView GetFileMimeType(const std::wstring& extension) {
    return GetFileMimeType(StringView(extension));
}

StringView GetFileMimeType(const boost::filesystem::path& file) {
    // The wide text must have a name here, because the view passed on refers to its characters. It
    // is gone after the return, which does no harm as the result views a table literal. For
    // "photo.JPG" the extension is ".JPG", and the lookup lower-cases it.
    const std::wstring extension = PathStr(file.extension());
    return GetFileMimeType(StringView(extension));
}

}  // namespace ovra::filesystem
