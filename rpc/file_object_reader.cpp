/*
 * Turns an HTTP response whose body is a file into an object reader that can only be read as an
 * RpcFile. FileParseResponse takes name, type, etag, length and range from the headers, checks a
 * partial body against its range and picks one of the two constructors. Read(RpcFile&) later
 * passes these parts and the body stream on; the other read and iteration methods throw
 * InvalidParams. The body is not copied but shared through its pointer, so its read position is
 * shared too.
 */
#include "rpc/file_object_reader.h"

#include "base/http/http_headers.h"
#include "base/text/encoding.h"
#include "base/text/url_utils.h"
#include "base/values/rpc_file.h"
#include "rpc/json_multipart_reader.h"
#include "rpc/plain_file_name.h"
#include "rpc/ranges.h"
#include "rpc/rpc_errors.h"

namespace ovra::rpc {

namespace {

// Used for operations that make no sense on a file; access by name or index reports a missing
// field through NoMember instead.
[[noreturn]] void NotApplicable(const wchar_t* operation) {
    throw InvalidParams(std::wstring(L"FileObjectReader::") + operation + L" not applicable");
}

[[noreturn]] void NoMember(const std::wstring& name) {
    throw InvalidParams(L"В объекте нет поля " + name);
}

// The length of a body that can be measured (a seekable stream), left at its beginning.
std::optional<uint64_t> MeasuredLength(std::istream* body) {
    if (!body) return std::nullopt;
    body->seekg(0, std::ios::end);
    const std::streamoff end = body->tellg();
    // seekg does nothing while failbit is set, so the flags are cleared before going back to the
    // start.
    body->clear();
    body->seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which the cast below would turn into 18446744073709551615.
    if (end < 0) return std::nullopt;
    return static_cast<uint64_t>(end);
}

// A stream that cannot be measured counts as 0 bytes.
uint64_t StreamLength(std::istream& body) { return MeasuredLength(&body).value_or(0); }

// Copies the viewed text into a string of its own, so the result does not depend on the headers
// staying alive.
std::optional<std::wstring> Optional(const boost::optional<StringView>& value) {
    if (!value) return std::nullopt;
    return value->to_string();
}

// "filename" as it stands, else "filename*" with its UTF-8 prefix and quotes removed and
// percent-decoded when that succeeds.
std::wstring FileNameOf(StringView disposition) {
    if (const auto plain = FindHeaderParameter(disposition, StringView(L"filename")))
        return plain->to_string();
    const auto starred = FindHeaderParameter(disposition, StringView(L"filename*"));
    if (!starred) return {};
    std::wstring name = starred->to_string();
    // The prefix goes first, because the quotes, if present, follow it. UTF-8''%D0%B0.txt loses 7
    // characters and the remaining %D0%B0.txt decodes to а.txt.
    if (name.starts_with(L"UTF-8''")) name.erase(0, 7);
    // The length check keeps a single quote character from counting as both the opening and the
    // closing one.
    if (name.size() >= 2 && name.front() == L'"' && name.back() == L'"')
        name = name.substr(1, name.size() - 2);
    std::string bytes;
    // Percent-decoding yields UTF-8 bytes, not characters, hence the second decoding step. If it
    // fails, the name stays in its encoded form.
    if (str_utils::UrlDecode(StringView(name), bytes))
        name = DecodeString<Encoding::UTF8>(bytes.data(), bytes.size(), ExceptionThrowPolicy{});
    return name;
}

}  // namespace

FileObjectReader::FileObjectReader(std::wstring name, std::optional<uint64_t> size,
                                   std::shared_ptr<std::istream> body, std::wstring etag,
                                   std::optional<std::wstring> contentType,
                                   std::optional<std::wstring> contentDisposition)
    : body_(std::move(body)),
      name_(std::move(name)),
      etag_(std::move(etag)),
      contentType_(std::move(contentType)),
      contentDisposition_(std::move(contentDisposition)) {
    // A given size wins and the stream is not touched. Otherwise body_ is measured, not the
    // parameter, which has already been moved from.
    if (size) {
        size_ = *size;
    } else if (body_) {
        size_ = StreamLength(*body_);
    }
}

FileObjectReader::FileObjectReader(std::wstring name, std::optional<uint64_t> size,
                                   std::vector<Range> ranges, uint64_t completeLength,
                                   std::shared_ptr<std::istream> body, std::wstring etag,
                                   std::optional<std::wstring> contentType,
                                   std::optional<std::wstring> contentDisposition)
    : body_(std::move(body)),
      name_(std::move(name)),
      ranges_(std::move(ranges)),
      completeLength_(completeLength),
      etag_(std::move(etag)),
      contentType_(std::move(contentType)),
      contentDisposition_(std::move(contentDisposition)) {
    // ranges_ is set in this constructor even when the list is empty, and that is what marks the
    // reader as ranged. An empty list means the whole file, so the complete length serves as size
    // without measuring.
    if (size) {
        size_ = *size;
    } else if (ranges_->empty()) {
        size_ = completeLength_;
    } else if (body_) {
        size_ = StreamLength(*body_);
    }
}

// These overloads exist because the reader interface asks for them; a file has no value of these
// kinds.
void FileObjectReader::Read(std::wstring&) const { NotApplicable(L"Read( String )"); }
void FileObjectReader::Read(long&) const { NotApplicable(L"Read( Int64 )"); }
void FileObjectReader::Read(unsigned long&) const { NotApplicable(L"Read( UInt64 )"); }
void FileObjectReader::Read(double&) const { NotApplicable(L"Read( double )"); }
void FileObjectReader::Read(bool&) const { NotApplicable(L"Read( bool )"); }
void FileObjectReader::Read(std::ostream&) const { NotApplicable(L"Read( std::ostream )"); }
void FileObjectReader::ReadString(std::wstring&) const { NotApplicable(L"ReadString( String )"); }

void FileObjectReader::Read(RpcFile& value) const {
    value.SetName(name_);
    value.SetEtag(etag_);
    // Type and disposition are passed on only if the response had them, so an absent header is not
    // turned into an empty one.
    if (contentType_) value.SetContentType(*contentType_);
    if (contentDisposition_) value.SetContentDisposition(*contentDisposition_);
    // Tests whether ranges were given at all, not whether there are any: an empty list still takes
    // the ranged form with the complete length.
    if (ranges_) {
        value.SetStream(body_, size_, completeLength_, *ranges_);
    } else {
        value.SetStream(body_, size_);
    }
}

// The copy shares the body stream with this reader, so reading through one moves the position for
// the other.
std::unique_ptr<IObjectReader> FileObjectReader::Clone() const {
    return std::make_unique<FileObjectReader>(*this);
}

void FileObjectReader::DoIterateObject(const MemberFunction&) const {
    NotApplicable(L"DoIterateObject()");
}

void FileObjectReader::DoIterateArray(const ItemFunction&) const {
    NotApplicable(L"DoIterateArray()");
}

void FileObjectReader::DoApplyTo(const StringView& name, const ItemFunction&) const {
    NoMember(name.to_string());
}

void FileObjectReader::DoApplyTo(unsigned long index, const ItemFunction&) const {
    NoMember(std::to_wstring(index));
}

std::unique_ptr<IObjectReader> FileObjectReader::DoGetMember(const StringView& name) const {
    NoMember(name.to_string());
}

// The caller owns the returned reader. Throws ParseError when the length of a partial body
// contradicts its range.
FileObjectReader* FileParseResponse(const HttpHeaders& headers,
                                    std::shared_ptr<std::istream> body) {
    std::wstring name;
    std::optional<std::wstring> disposition;
    if (const auto value = headers.TryGet(L"content-disposition")) {
        // The header is kept unchanged beside the cleaned name, so the raw text still reaches the
        // RpcFile and may hold a different name.
        disposition = value->to_string();
        // A peer's file name never carries a directory into a path built from it.
        name = detail::PlainFileName(FileNameOf(*value));
    }
    const auto contentRange = headers.TryGet(L"content-range");
    const auto size = headers.ContentLength();
    const auto etag = headers.TryGet(L"etag");
    std::optional<std::wstring> contentType = Optional(headers.ContentType());
    std::optional<uint64_t> givenSize;
    if (size) givenSize = *size;
    std::wstring etagText = etag ? etag->to_string() : std::wstring();

    Ranges ranges;
    // Without the header, or when Calc returns false, the body is taken as a plain file and no
    // length is compared. Both ends of a range count: {100, 199} expects 199 - 100 + 1 = 100
    // bytes. Only the first range is looked at.
    if (contentRange && ranges.Calc(contentRange->to_string())) {
        // The body must be the bytes the range names: any other length would put data at
        // the wrong place in the file.
        const uint64_t expected = ranges.List().empty()
                                      ? ranges.Size()
                                      : ranges.List()[0].second - ranges.List()[0].first + 1;
        // Content-Length is preferred and the stream is measured only in its absence. If neither
        // gives a length, the check is skipped.
        const std::optional<uint64_t> sent = givenSize ? givenSize : MeasuredLength(body.get());
        if (sent && *sent != expected) {
            throw ParseError(L"The body of " + std::to_wstring(*sent) +
                             L" bytes does not match Content-Range " + contentRange->to_string());
        }
        // Passes the Content-Length, not the measured value; when it is absent the constructor
        // works the size out itself.
        return new FileObjectReader(std::move(name), givenSize, ranges.List(), ranges.Size(),
                                    std::move(body), std::move(etagText), std::move(contentType),
                                    std::move(disposition));
    }
    return new FileObjectReader(std::move(name), givenSize, std::move(body), std::move(etagText),
                                std::move(contentType), std::move(disposition));
}

}  // namespace ovra::rpc
