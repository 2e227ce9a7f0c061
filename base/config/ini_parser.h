// ovra::IniParser: the content of one INI text as sections of keys, read by dotted key
// paths ("section.key", where the section name may itself hold dots), changed, and written
// back to its file.
//
//   ovra::IniParser ini(L"/srv/app/app.conf", /*autosave=*/false);
//   int port = ini.ValueInt(L"Сервер.Порт", 8080);
//   ini.SetValue(L"Сервер.Хост", L"db1");
//   ini.WriteChanges();
//
// A path a.b.c names the key c of the section a.b when that section exists, else the key b.c
// of the section a; a path without "." names a top-level key. Writing always splits at the
// last ".". The file is written in name order, without comments or blank lines, in the
// parser's encoding, and never in place: the new text goes to a temporary file in the same
// folder that then replaces the file, so a failed write leaves the old file whole.
// A parser has no lock: changes must not overlap other use of the same parser.
#pragma once

#include <boost/optional/optional.hpp>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/text/encoding.h"

namespace ovra {

class IniParser {
public:
    // Reads the file when it exists (keeping the encoding detected there), else starts empty
    // after the warning "Configuration file \"<file>\" not found" and writes Windows-1251.
    // With `autosave` every change writes the file at once. A text that breaks the INI form
    // throws the reader's error (ini_text.h).
    IniParser(const std::wstring& file, bool autosave);
    // The same, but the file is always written in the given encoding.
    IniParser(const std::wstring& file, Encoding::Type encoding, bool autosave);
    // Reads the stream (unless it is failed) in the given or detected encoding; there is no
    // file: WriteChanges does nothing, and the encoding kept is UTF-8.
    IniParser(std::istream& stream, boost::optional<Encoding::Type> encoding);
    // Where a parser keeps its text when the caller, not a path, decides where it goes:
    // called by WriteChanges with the whole text encoded; throws when it cannot keep it.
    using Store = std::function<void(const std::string& bytes)>;
    // Reads the stream as the form above does (detecting the encoding) and keeps changes
    // through `store`, always in the given encoding. With `autosave` every change is kept at
    // once. Copies share the store.
    IniParser(std::istream& stream, Encoding::Type encoding, Store store, bool autosave);
    IniParser(const IniParser& other);
    IniParser& operator=(const IniParser& other);
    // Does not write the file.
    ~IniParser();

    // Appends the names of all named sections (in order); returns how many.
    std::size_t SectionsList(std::vector<std::wstring>& names) const;
    // Appends the key names of the (trimmed) section; for the empty name then also the names
    // of all named sections. Returns how many were appended.
    std::size_t SectionValuesList(const std::wstring& section,
                                  std::vector<std::wstring>& names) const;
    bool IsBranch(const std::wstring& name) const;
    bool CheckKey(const std::wstring& key) const;

    // The forms without a default raise the internal error "Не найден ключ <key>" (logged,
    // ovra::Exception code -1) for a path that does not resolve. A value that does not
    // convert throws ovra::DeStringifyError in both forms.
    std::wstring ValueString(const std::wstring& key) const;
    std::wstring ValueString(const std::wstring& key, const std::wstring& value) const;
    bool ValueBool(const std::wstring& key) const;
    bool ValueBool(const std::wstring& key, bool value) const;
    int ValueInt(const std::wstring& key) const;
    int ValueInt(const std::wstring& key, int value) const;
    unsigned long ValueSizeT(const std::wstring& key) const;
    unsigned long ValueSizeT(const std::wstring& key, unsigned long value) const;
    double ValueDouble(const std::wstring& key) const;
    double ValueDouble(const std::wstring& key, double value) const;

    // Sets the key (creating its section), then writes the file with autosave. False when
    // anything fails. Entries that would not read back as they are (blanks around a name, an
    // empty key, a key with "=" or beginning with "[", "#" or ";", a section with "]", a line
    // feed or U+FEFF in a name or value) are refused with a logged error and change nothing;
    // blanks around a value are written and trimmed by the next reader, as every value is. A
    // failed autosave leaves the change in memory.
    bool SetValue(const std::wstring& key, bool value);
    bool SetValue(const std::wstring& key, int value);
    bool SetValue(const std::wstring& key, unsigned long value);
    bool SetValue(const std::wstring& key, double value);
    bool SetValue(const std::wstring& key, const wchar_t* value);
    bool SetValue(const std::wstring& key, const std::wstring& value);

    // Removes the key the path names; a section left without keys goes with it.
    void RemoveKey(const std::wstring& key);
    void RemoveSection(const std::wstring& name);
    void RemoveNode(const std::wstring& name);
    void Clear();
    // Writes the whole tree to the file (or hands it to the store). Throws ovra::EncodeException
    // for text the encoding cannot carry and ovra::Exception when the file cannot be written (or
    // what the store throws); the file is then unchanged.
    void WriteChanges();

private:
    struct Impl;
    void AutoSave();
    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra
