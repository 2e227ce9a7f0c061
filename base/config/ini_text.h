// Reading INI text, resolving dotted key paths and converting INI values: the functions
// behind ovra::IniParser.
//
// The form: lines split at "\n" and trimmed; empty lines skipped; "#" and ";" begin
// comments; "[name]" opens a section (text after the first "]" is ignored); other lines are
// key "=" value, split at the first "=", both trimmed. Keys before any header belong to the
// section with the empty name; a last section without keys is dropped.
#pragma once

#include <boost/optional/optional.hpp>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/text/encoding.h"

namespace ovra::detail {

// Key name to value text, and section name to section; names compare exactly.
using IniSection = std::map<std::wstring, std::wstring>;
using IniSectionTable = std::map<std::wstring, IniSection>;

struct IniParseResult {
    IniSectionTable sections;
    Encoding::Type encoding = Encoding::Windows1251;
};

// Reads the file. A file that cannot be opened gives no sections (encoding Windows-1251)
// after the warning "Failed to open configuration file \"<file>\" for reading".
IniParseResult ReadIniFile(const std::wstring& file);

// Reads the text in the given encoding, or in the one it detects: an empty input, one that
// begins with EF BB BF or one that is valid UTF-8 is UTF-8 (the mark skipped), any other
// Windows-1251. The stream is read from its beginning unless an encoding other than UTF-8
// is given. Errors raise the internal error (logged, ovra::Exception code -1) "Символ ']'
// не найден в строке <n> (<excerpt>)", "Повторное имя секции в строке <n> (<excerpt>)",
// "Не найдено имя ключа в строке <n> (<excerpt>)", "Символ '=' не найден в строке <n>
// (<excerpt>)", "Повторное имя ключа в строке <n>" or "Ошибка чтения ini-файла в строке <n>";
// <n> counts lines from 1 and <excerpt> is Base64 (with line breaks) of the first 16384
// bytes of the input with every value and comment replaced by "***". Bytes that are not
// text in the encoding throw ovra::EncodeException.
IniParseResult ParseIniStream(std::istream& stream, boost::optional<Encoding::Type> encoding);

// The excerpt that the syntax errors quote: Base64 (a line feed after every 72 characters) of
// the first 16384 bytes of the stream, read from its beginning, with every value and comment
// replaced by "***" so that no secret of the file reaches the log. The text is read in the
// encoding given, or in the one ParseIniStream would detect. Leaves the stream at its
// beginning with its error state cleared.
std::wstring EncodeIniExcerpt(std::istream& stream,
                              boost::optional<Encoding::Type> encoding = boost::none);

// The trimmed path split at its last (fromEnd) or first "." into section and key; without a
// "." the section is empty and the key is the whole trimmed path.
std::pair<std::wstring, std::wstring> SplitIniPath(const std::wstring& path, bool fromEnd);

// The value of a key path: the key in the section named by the split at the last "." when
// that section exists, else in the one named by the split at the first ".".
std::optional<std::wstring> FindIniValue(const IniSectionTable& sections, const std::wstring& path);

// Nothing when the path does not resolve. A value that does not convert throws
// ovra::DeStringifyError: booleans accept "да", "true", "нет", "false" (ignoring case) and
// the text forms of ovra::DeStringify<bool>; TryIniValueInt refuses values beyond 32 bits with
// "Выход за пределы допустимых значений!".
std::optional<bool> TryIniValueBool(const IniSectionTable& sections, const std::wstring& path);
std::optional<int> TryIniValueInt(const IniSectionTable& sections, const std::wstring& path);
std::optional<unsigned long> TryIniValueSizeT(const IniSectionTable& sections,
                                              const std::wstring& path);
std::optional<double> TryIniValueDouble(const IniSectionTable& sections, const std::wstring& path);

// The same operations under the names the configuration readers know them by.
inline std::pair<std::wstring, std::wstring> SplitIniKey(const std::wstring& path, bool fromEnd) {
    return SplitIniPath(path, fromEnd);
}
inline std::optional<bool> ReadIniBool(const IniSectionTable& sections, const std::wstring& path) {
    return TryIniValueBool(sections, path);
}
inline std::optional<int> ReadIniInt(const IniSectionTable& sections, const std::wstring& path) {
    return TryIniValueInt(sections, path);
}
inline std::optional<unsigned long> ReadIniSizeT(const IniSectionTable& sections,
                                                 const std::wstring& path) {
    return TryIniValueSizeT(sections, path);
}
inline std::optional<double> ReadIniDouble(const IniSectionTable& sections,
                                           const std::wstring& path) {
    return TryIniValueDouble(sections, path);
}

// The section of that name, or the key of that section, created empty when missing.
IniSection& IniSectionForWrite(IniSectionTable& table, const std::wstring& name);
std::wstring& IniValueForWrite(IniSection& section, const std::wstring& key);

}  // namespace ovra::detail
