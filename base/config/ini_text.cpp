/*
 * Turns the bytes of an INI text into a table of sections and finds values in that table by dotted
 * path. ParseIniStream reads the whole stream, settles the encoding and hands the bytes to an
 * IniTextReader, which decodes them in one go and then takes them line by line. Errors raised
 * through its Fail carry a Base64 excerpt of the input with the values masked. The lookups keep no
 * state and work on the table they are given.
 */
#include "base/config/ini_text.h"

#include <istream>
#include <set>

#include "base/config/secret_masking.h"
#include "base/files/file_streams.h"
#include "base/files/path_helpers.h"
#include "base/text/destringify.h"
#include "base/text/error_log.h"
#include "base/values/base64.h"

namespace ovra::detail {

namespace {

constexpr std::size_t kExcerptBytes = 16384;

std::wstring Trim(const std::wstring& text) { return StringView(text).trimmed().to_string(); }

bool IsUtf8(const std::string& bytes) {
    try {
        DecodeString<Encoding::UTF8>(bytes.data(), bytes.size(), ExceptionThrowPolicy());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool HasUtf8Mark(const std::string& bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
           static_cast<unsigned char>(bytes[1]) == 0xBB &&
           static_cast<unsigned char>(bytes[2]) == 0xBF;
}

// One line of the excerpt with nothing that could be secret: section headers stay (their
// JSON password members masked), keys keep their names, values, comments and other lines
// (a "[" line without its "]" among them) become "***".
std::wstring MaskLine(std::wstring line) {
    const bool cr = !line.empty() && line.back() == L'\r';
    if (cr) line.pop_back();
    // A byte-order mark opens the first line of a UTF-8 file; the line is still read.
    const std::size_t begin = line.find_first_not_of(L" \t\v\f\uFEFF");
    std::wstring masked;
    if (begin == std::wstring::npos) {
        masked = line;
    } else if (line[begin] == L'[' && line.find(L']', begin) != std::wstring::npos) {
        masked = MaskPasswordMembers(line);
    } else if (line[begin] == L'#' || line[begin] == L';') {
        masked = line.substr(0, begin + 1) + L"***";
    } else if (const std::size_t equals = line.find(L'='); equals != std::wstring::npos) {
        // The reader splits at the first "=" too, so for "k=a=b" the whole value "a=b" is hidden.
        masked = line.substr(0, equals + 1) + L"***";
    } else {
        masked = L"***";
    }
    return cr ? masked + L'\r' : masked;
}

// Base64 of the start of the input for error messages: enough to see the structure around
// the faulty line, without the values.
std::wstring Excerpt(const std::string& input, Encoding::Type encoding) {
    // The cut is made in bytes and may fall inside a character. The replacing policy turns such a
    // remnant into U+FFFD; a throwing one would raise a second error while the first is being
    // reported.
    const std::string head = input.substr(0, kExcerptBytes);
    const std::wstring text =
        DecodeString(head.data(), head.size(), encoding, BaseReplacePolicy<wchar_t>(L'\xFFFD'));
    std::wstring masked;
    masked.reserve(text.size());
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find(L'\n', from);
        const std::size_t stop = end == std::wstring::npos ? text.size() : end;
        masked += MaskLine(text.substr(from, stop - from));
        if (end == std::wstring::npos) break;
        masked += L'\n';
        from = end + 1;
    }
    return StrToBase64(masked, encoding, true);
}

// Reads all of the stream that is to be parsed; `failed` tells a read error (the stream's
// own or one its buffer raised) from the end of the text.
std::string ReadAll(std::istream& stream, bool fromStart, bool& failed) {
    // A failed stream cannot seek, so the flags are cleared first. Without `fromStart` reading
    // goes on from where the stream stands.
    if (fromStart) {
        stream.clear();
        stream.seekg(0, std::ios::beg);
    }
    // Line by line, so that a failing device still leaves the lines read before it.
    std::string content;
    std::string line;
    while (std::getline(stream, line)) {
        content += line;
        // getline drops the line feed; the end flag is set when the last line had none, so "a\nb"
        // comes back without an added one.
        if (!stream.eof()) content += '\n';
    }
    // A failed read leaves in `line` what had arrived of the unfinished line; after a normal end
    // there is nothing to add.
    if (stream.bad()) content += line;
    failed = stream.bad();
    return content;
}

// Good for one call of Read, which moves the table out. The input is held by reference and must
// outlive the reader.
class IniTextReader {
public:
    IniTextReader(const std::string& input, std::size_t start, Encoding::Type encoding)
        : input_(input), start_(start), encoding_(encoding) {}

    IniSectionTable Read() {
        // Decoded as a whole before it is split: in a multi-byte encoding (UTF-16) a 0x0A
        // byte is no line feed of its own.
        const std::wstring text = DecodeString(input_.data() + start_, input_.size() - start_,
                                               encoding_, ExceptionThrowPolicy());
        std::size_t from = 0;
        while (from < text.size()) {
            ++line_;
            const std::size_t end = text.find(L'\n', from);
            const std::size_t stop = end == std::wstring::npos ? text.size() : end;
            Line(StringView(text).substr(from, stop - from));
            if (end == std::wstring::npos) break;
            from = end + 1;
        }
        // Only the section open at the end is dropped when it has no keys; an empty one followed
        // by another header stays in the table.
        if (current_ && current_->empty()) sections_.erase(currentName_);
        return std::move(sections_);
    }

private:
    [[noreturn]] void Fail(const wchar_t* format) {
        ThrowInternalErrorFormat(StringView(format), line_, Excerpt(input_, encoding_));
    }

    void Line(StringView text) {
        const std::wstring line = text.trimmed().to_string();
        if (line.empty() || line[0] == L'#' || line[0] == L';') return;
        if (line[0] == L'[') {
            const std::size_t close = line.find(L']');
            if (close == std::wstring::npos) Fail(L"Символ ']' не найден в строке %1% (%2%)");
            const std::wstring name = Trim(line.substr(1, close - 1));
            // Checked against headers_, because the [] access below would silently return the
            // existing section and merge the two.
            if (!headers_.insert(name).second) Fail(L"Повторное имя секции в строке %1% (%2%)");
            currentName_ = name;
            current_ = &sections_[name];
            return;
        }
        if (line[0] == L'=') Fail(L"Не найдено имя ключа в строке %1% (%2%)");
        // The first "=" splits the line, so "k=a=b" gives the key k and the value "a=b". The line
        // is trimmed and does not begin with "=", so the key cannot be empty.
        const std::size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) Fail(L"Символ '=' не найден в строке %1% (%2%)");
        if (!current_) {
            // The keys before any header open the section with the empty name, which a later
            // header may not open again.
            currentName_.clear();
            headers_.insert(currentName_);
            current_ = &sections_[currentName_];
        }
        if (!current_->emplace(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))).second)
            ThrowInternalErrorFormat(L"Повторное имя ключа в строке %1%", line_);
    }

    const std::string& input_;
    std::size_t start_;
    Encoding::Type encoding_;
    unsigned long line_ = 0;
    IniSectionTable sections_;
    std::set<std::wstring> headers_;
    std::wstring currentName_;
    // Null until the first header or key, then points into sections_; adding a section must
    // therefore not move the existing ones.
    IniSection* current_ = nullptr;
};

// The result is empty only when the path does not resolve; a value that fails to convert throws
// out of `read`, so a missing key and a bad value stay distinct.
template <class T, class Read>
std::optional<T> ReadValue(const IniSectionTable& sections, const std::wstring& path, Read&& read) {
    const std::optional<std::wstring> text = FindIniValue(sections, path);
    if (!text) return std::nullopt;
    return read(StringView(*text));
}

}  // namespace

// A file that cannot be opened gives a default result and a logged warning, not an exception;
// syntax errors in an opened file do throw.
IniParseResult ReadIniFile(const std::wstring& file) {
    std::ifstream stream;
    ovra::filesystem::OpenBinaryFile(stream, ovra::filesystem::ToPath(file));
    if (!stream.is_open()) {
        WarningMsg(L"Failed to open configuration file \"" + file + L"\" for reading");
        return IniParseResult{};
    }
    return ParseIniStream(stream, boost::none);
}

namespace {

Encoding::Type DetectEncoding(const std::string& input) {
    // The mark decides even when later bytes are broken; the reader then throws instead of taking
    // the text for Windows-1251, the unchecked fallback for input that is not valid UTF-8.
    if (input.empty() || HasUtf8Mark(input) || IsUtf8(input)) return Encoding::UTF8;
    return Encoding::Windows1251;
}

}  // namespace

// Rewinds before and after: a short input sets the end and fail flags, and without the second
// clear and seek the caller could not read the stream again.
std::wstring EncodeIniExcerpt(std::istream& stream, boost::optional<Encoding::Type> encoding) {
    stream.clear();
    stream.seekg(0, std::ios::beg);
    std::string head(kExcerptBytes, '\0');
    stream.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(stream.gcount()));
    stream.clear();
    stream.seekg(0, std::ios::beg);
    return Excerpt(head, encoding ? *encoding : DetectEncoding(head));
}

IniParseResult ParseIniStream(std::istream& stream, boost::optional<Encoding::Type> encoding) {
    // Detection and the UTF-8 mark need the first bytes, so these two cases rewind; any other
    // given encoding is read from the current position.
    const bool fromStart = !encoding || *encoding == Encoding::UTF8;
    bool failed = false;
    const std::string input = ReadAll(stream, fromStart, failed);
    if (failed) {
        unsigned long line = 1;
        for (char c : input) line += c == '\n';
        ThrowInternalErrorFormat(L"Ошибка чтения ini-файла в строке %1%", line);
    }
    IniParseResult result;
    result.encoding = encoding ? *encoding : DetectEncoding(input);
    const std::size_t start = result.encoding == Encoding::UTF8 && HasUtf8Mark(input) ? 3 : 0;
    result.sections = IniTextReader(input, start, result.encoding).Read();
    return result;
}

// "a.b.c" gives {a.b, c} from the end and {a, b.c} from the start; without a dot the section is
// empty. Only the outer blanks go, so "a .b" keeps the section name "a ".
std::pair<std::wstring, std::wstring> SplitIniPath(const std::wstring& path, bool fromEnd) {
    const std::wstring trimmed = Trim(path);
    const std::size_t dot = fromEnd ? trimmed.rfind(L'.') : trimmed.find(L'.');
    if (dot == std::wstring::npos) return {std::wstring(), trimmed};
    return {trimmed.substr(0, dot), trimmed.substr(dot + 1)};
}

std::optional<std::wstring> FindIniValue(const IniSectionTable& sections,
                                         const std::wstring& path) {
    auto [section, key] = SplitIniPath(path, true);
    auto it = sections.find(section);
    // The second split is tried only when the section of the first does not exist. If a.b exists
    // without the key c, the result is empty even when a holds b.c.
    if (it == sections.end()) {
        std::tie(section, key) = SplitIniPath(path, false);
        it = sections.find(section);
        if (it == sections.end()) return std::nullopt;
    }
    const auto value = it->second.find(key);
    if (value == it->second.end()) return std::nullopt;
    return value->second;
}

std::optional<bool> TryIniValueBool(const IniSectionTable& sections, const std::wstring& path) {
    return ReadValue<bool>(sections, path, [](const StringView& text) {
        if (text.iequals(L"да") || text.iequals(L"true")) return true;
        if (text.iequals(L"нет") || text.iequals(L"false")) return false;
        return DeStringifyImpl<bool>(text);
    });
}

std::optional<int> TryIniValueInt(const IniSectionTable& sections, const std::wstring& path) {
    return ReadValue<int>(sections, path,
                          [](const StringView& text) { return DeStringifyImpl<int>(text); });
}

std::optional<unsigned long> TryIniValueSizeT(const IniSectionTable& sections,
                                              const std::wstring& path) {
    return ReadValue<unsigned long>(sections, path, [](const StringView& text) {
        return DeStringifyImpl<unsigned long>(text);
    });
}

std::optional<double> TryIniValueDouble(const IniSectionTable& sections, const std::wstring& path) {
    return ReadValue<double>(sections, path,
                             [](const StringView& text) { return DeStringifyImpl<double>(text); });
}

// A missing section is created empty, so this is not for lookups. The name is taken as it is,
// neither trimmed nor checked.
IniSection& IniSectionForWrite(IniSectionTable& table, const std::wstring& name) {
    return table[name];
}

// A missing key is added with an empty value, to be filled through the returned reference.
std::wstring& IniValueForWrite(IniSection& section, const std::wstring& key) {
    return section[key];
}

}  // namespace ovra::detail
