/*
 * Splits a multipart body into parts at its delimiter and decodes the text of the request part.
 * Parse drives the work: FindDelimiter marks where a segment ends, ReadPart cuts the segment into
 * header lines and data, and once the body is fully split DecodeNames reads the names and fills
 * the JSON buffer. Headers and data stay views into the caller's bytes, while names are decoded
 * copies. A structural fault goes through Fail, which keeps the message for Error; bad bytes in a
 * text leave as an exception.
 */
#include "rpc/multipart_body.h"

#include <algorithm>

#include "base/text/encoding.h"
#include "base/text/url_utils.h"
#include "rpc/buffer_allocator.h"
#include "rpc/json_multipart_reader.h"
#include "rpc/plain_file_name.h"

namespace ovra::rpc::detail {

namespace {

// Compared with the decoded name exactly, letter case included.
const wchar_t kRequestPartName[] = L"Запрос";
// Covers a body that stops right after a delimiter as well as one whose last part runs to the end
// with no delimiter behind it.
const wchar_t kNoClosingDashes[] =
    L"Некорректное окончание multipart сообщения: отсутствует завершающая последовательность "
    L"\"--\"";
const wchar_t kDataAfterClosing[] =
    L"Некорректное окончание multipart сообщения: после завершающей последовательности \"--\" "
    L"имеются данные";
const wchar_t kNoFinalLineBreak[] = L"Блок данных multipart сообщения не завершен переносом строки";
const wchar_t kNoLineBreakAfterDelimiter[] =
    L"После разделителя частей multipart сообщения отсутствует перенос строки";
const wchar_t kBadStructure[] = L"Блок данных multipart сообщения имеет некорректную структуру";
const wchar_t kNoRequest[] = L"Среди частей не найден запрос";

std::size_t FindIgnoringCase(std::string_view text, std::string_view part, std::size_t from) {
    if (part.size() > text.size()) return std::string_view::npos;
    // Stating the bound as a sum avoids a subtraction that could wrap below zero.
    for (std::size_t i = from; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() &&
               DelimiterMatcher::LowerAscii(text[i + k]) == DelimiterMatcher::LowerAscii(part[k]))
            ++k;
        if (k == part.size()) return i;
    }
    return std::string_view::npos;
}

bool EndsWithLineBreak(std::string_view text) {
    return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

Encoding::Type PartEncoding(const MultipartPart& part) {
    // A charset containing 1251 selects the Windows code page, so windows-1251 and cp1251 both do;
    // no charset or another one means UTF-8.
    const auto charset = FindHeaderParameter(part.FindHeader("content-type"), "charset");
    return charset && charset->find("1251") != std::string_view::npos ? Encoding::Windows1251
                                                                      : Encoding::UTF8;
}

// The starred form (percent-encoded UTF-8) first, then the plain one in the part's code page.
bool ReadPartHeaderParameter(std::string_view line, std::string_view starred,
                             std::string_view plain, Encoding::Type encoding,
                             std::wstring& target) {
    if (const auto value = FindHeaderParameter(line, starred)) {
        std::string_view text = *value;
        // From UTF-8''a%20b the first seven characters go and a%20b is left to decode. If that
        // decoding fails, the target stays as it was and the plain form is not tried.
        if (text.substr(0, 7) == "UTF-8''") text.remove_prefix(7);
        std::string bytes;
        if (str_utils::UrlDecode(BinaryStringView(text.data(), text.size()), bytes))
            target =
                DecodeString<Encoding::UTF8>(bytes.data(), bytes.size(), ExceptionThrowPolicy{});
        return true;
    }
    if (const auto value = FindHeaderParameter(line, plain)) {
        target = DecodeString(value->data(), value->size(), encoding, ExceptionThrowPolicy{});
        return true;
    }
    return false;
}

}  // namespace

std::string_view MultipartPart::FindHeader(std::string_view name) const {
    for (const std::string_view line : headers)
        if (FindIgnoringCase(line, name, 0) != std::string_view::npos) return line;
    return {};
}

DelimiterMatcher::DelimiterMatcher(std::string delimiter) : delimiter_(std::move(delimiter)) {
    // Feed lowers the incoming byte before comparing, so the stored delimiter has to be lower case
    // too, and before the table is built from it.
    for (char& c : delimiter_) c = LowerAscii(c);
    fallback_.assign(delimiter_.size(), 0);
    // k is the length of the prefix that also ends the text up to i; a mismatch drops to the next
    // shorter one. For --a--b the table is 0, 1, 0, 1, 2, 0: a mismatch after --a-- goes on with
    // two characters already matched.
    for (std::size_t i = 1, k = 0; i < delimiter_.size(); ++i) {
        while (k > 0 && delimiter_[i] != delimiter_[k]) k = fallback_[k - 1];
        if (delimiter_[i] == delimiter_[k]) ++k;
        fallback_[i] = k;
    }
}

MultipartBody::MultipartBody(std::string_view body, std::string delimiter)
    : delimiter_(std::move(delimiter)), json_(std::make_unique<MemoryBuffer>()), body_(body) {}

bool MultipartBody::Fail(const wchar_t* message) {
    error_ = message;
    return false;
}

std::size_t MultipartBody::FindDelimiter(std::size_t from) {
    const std::size_t size = delimiter_.Size();
    // Feed never matches an empty delimiter, so that case is answered here.
    if (size == 0) return from <= body_.size() ? from : std::string_view::npos;
    // Without the reset, bytes from before `from` could complete a match. A five-byte delimiter
    // completed at index 11 gives 7, its first byte.
    delimiter_.Reset();
    for (std::size_t i = from; i < body_.size(); ++i)
        if (delimiter_.Feed(body_[i])) return i + 1 - size;
    return std::string_view::npos;
}

bool MultipartBody::Parse() {
    error_.clear();
    std::size_t position = 0;
    while (true) {
        std::size_t found = FindDelimiter(position);
        // A delimiter at the current position is stepped over, and the segment runs to the next
        // one. Other text at the start of the body is not skipped but taken as a segment itself.
        if (found == position) {
            position += delimiter_.Size();
            if (position >= body_.size()) return Fail(kNoClosingDashes);
            found = FindDelimiter(position);
        }
        std::string_view segment;
        const bool endedByDelimiter = found != std::string_view::npos;
        bool follows = false;
        if (endedByDelimiter) {
            segment = body_.substr(position, found - position);
            position = found + delimiter_.Size();
            // False when the delimiter is the last thing in the body. The part before it is still
            // read, so its own faults are reported ahead of the missing closing dashes.
            follows = position < body_.size();
        } else {
            segment = body_.substr(std::min(position, body_.size()));
            position = body_.size();
        }
        if (segment.size() >= 2 && segment.substr(0, 2) == "--") {
            // What follows the closing dashes is ignored unless the delimiter comes again.
            if (endedByDelimiter) return Fail(kDataAfterClosing);
            break;
        }
        parts_.emplace_back();
        if (!ReadPart(segment, parts_.back())) return false;
        if (!follows) return Fail(kNoClosingDashes);
    }
    if (parts_.empty()) return Fail(kNoRequest);
    // Names wait until the whole body is split, so a structural fault returns false before any
    // decoding can throw.
    for (MultipartPart& part : parts_) DecodeNames(part);
    if (!hasRequest_) return Fail(kNoRequest);
    return true;
}

bool MultipartBody::ReadPart(std::string_view segment, MultipartPart& part) {
    // This also guarantees that the CRLF search below finds something on each pass, so `end` is
    // never npos.
    if (!EndsWithLineBreak(segment)) return Fail(kNoFinalLineBreak);
    enum class State { AfterDelimiter, Headers, Data } state = State::AfterDelimiter;
    std::size_t position = 0;
    while (position < segment.size()) {
        if (state == State::Data) {
            const std::string_view rest = segment.substr(position);
            if (!EndsWithLineBreak(rest)) return Fail(kNoFinalLineBreak);
            // The last CRLF belongs to the delimiter, not to the data: after the blank line,
            // "[1]\r\n" gives "[1]", and a lone CRLF gives empty data.
            part.data = rest.substr(0, rest.size() - 2);
            return true;
        }
        const std::size_t end = segment.find("\r\n", position);
        const std::string_view line = segment.substr(position, end - position);
        position = end + 2;
        if (state == State::AfterDelimiter) {
            if (!line.empty()) return Fail(kNoLineBreakAfterDelimiter);
            state = State::Headers;
        } else if (line.empty()) {
            state = State::Data;
        } else {
            part.headers.push_back(line);
        }
    }
    // Reached when the lines run out: in Data, the blank line was the last one and its CRLF cannot
    // also end the data; otherwise no blank line closed the headers.
    return Fail(state == State::Data ? kNoFinalLineBreak : kBadStructure);
}

void MultipartBody::DecodeNames(MultipartPart& part) {
    const Encoding::Type encoding = PartEncoding(part);
    const std::string_view disposition = part.FindHeader("content-disposition");
    if (disposition.empty()) return;
    ReadPartHeaderParameter(disposition, "name*", "name", encoding, part.name);
    // Works only after the name is decoded. Empty data skips the decoder but is still terminated
    // at length 0, leaving an empty text.
    if (part.name == kRequestPartName) {
        std::size_t length = 0;
        if (!part.data.empty()) {
            length = DecodeString(BufferAllocator(json_), part.data.data(), part.data.size(),
                                  encoding, ExceptionThrowPolicy{})
                         .size();
        }
        TerminateText(*json_, length);
        hasRequest_ = true;
    }
    // A peer's file name never carries a directory into a path built from it.
    if (ReadPartHeaderParameter(disposition, "filename*", "filename", encoding, part.fileName))
        part.fileName = PlainFileName(std::move(part.fileName));
}

const MultipartPart* MultipartBody::FindPart(StringView name) const {
    for (const MultipartPart& part : parts_)
        if (part.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), part.name.begin()))
            return &part;
    return nullptr;
}

}  // namespace ovra::rpc::detail
