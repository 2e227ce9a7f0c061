/*
 * Keeps an ini file as a table of sections in memory and writes the whole table back when it
 * changes. Constructors fill the table from a file or a stream, and the Value methods look a path
 * up in it. The typed SetValue overloads turn their value into text and meet in the std::wstring
 * one, which checks it before storing. Edits finish with AutoSave(), which calls WriteChanges() if
 * autosave is on; that encodes the table and hands it to the store or replaces the file.
 */
#include "base/config/ini_parser.h"

#include <boost/filesystem/operations.hpp>
#include <istream>

#include "base/config/ini_text.h"
#include "base/files/directories.h"
#include "base/files/file_status.h"
#include "base/files/no_follow_open.h"
#include "base/files/path_helpers.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/stringify.h"

namespace ovra {

// All the state of a parser, so copying this struct copies the parser: the copy keeps the same
// file, store and autosave setting and writes to the same place.
struct IniParser::Impl {
    detail::IniSectionTable sections;
    boost::filesystem::path file;
    bool autosave = false;
    Encoding::Type encoding = Encoding::Windows1251;
    // Set when the caller keeps the text instead of `file`.
    IniParser::Store store;
};

namespace {

using detail::IniSectionTable;

std::wstring Trimmed(const std::wstring& text) { return StringView(text).trimmed().to_string(); }

constexpr wchar_t kSectionProblem[] = L"Имя секции \"%1%\" недопустимо в ini-файле";
constexpr wchar_t kKeyProblem[] = L"Имя ключа \"%2%\" в секции \"%1%\" недопустимо в ini-файле";
constexpr wchar_t kValueProblem[] =
    L"Значение ключа \"%2%\" в секции \"%1%\" недопустимо в ini-файле";

// Why the reader would not give the entry back as it is, or null: its line is trimmed and
// split at "\n", "[" opens a section whose name ends at the first "]", "#" and ";" open
// comments, and a key ends at the first "=". The value may carry blanks around it, which
// the reader trims as it does for every value. %1% is the section, %2% the key.
const wchar_t* WriteProblem(const std::wstring& section, const std::wstring& key,
                            const std::wstring& value) {
    // An empty section name passes, as it stands for the keys ahead of any header. A name such as
    // "a]b" would be read back as "a".
    if (section.find_first_of(L"]\n") != std::wstring::npos || section != Trimmed(section))
        return kSectionProblem;
    // A key "a=b" with the value "c" would be read back as the key "a" with the value "b=c".
    if (key.empty() || key.find_first_of(L"=\n") != std::wstring::npos || key != Trimmed(key) ||
        key[0] == L'[' || key[0] == L'#' || key[0] == L';')
        return kKeyProblem;
    // The text after a line break would become a line of its own on reading.
    if (value.find(L'\n') != std::wstring::npos) return kValueProblem;
    return nullptr;
}

// The UTF-8 writer drops U+FEFF wherever it stands (and a reader takes one at the start of a
// file for the byte-order mark), so a new name or value must not carry it.
const wchar_t* ByteOrderMarkProblem(const std::wstring& section, const std::wstring& key,
                                    const std::wstring& value) {
    if (section.find(L'\uFEFF') != std::wstring::npos) return kSectionProblem;
    if (key.find(L'\uFEFF') != std::wstring::npos) return kKeyProblem;
    if (value.find(L'\uFEFF') != std::wstring::npos) return kValueProblem;
    return nullptr;
}

// Keys of the empty section get no header, so that section has to come first in the table's order;
// after another section they would be read as part of it.
std::wstring IniText(const IniSectionTable& sections) {
    std::wstring text;
    for (const auto& [section, keys] : sections) {
        if (!section.empty()) text.append(L"[").append(section).append(L"]\n");
        for (const auto& [key, value] : keys) {
            // Checked again here because entries loaded from a file or stream have not passed
            // through SetValue().
            if (const wchar_t* problem = WriteProblem(section, key, value))
                detail::ThrowInternalErrorFormat(StringView(problem), section, key);
            text.append(key).append(L"=").append(value).append(L"\n");
        }
    }
    return text;
}

[[noreturn]] void ThrowWriteError(const boost::filesystem::path& file) {
    SysError(L"Не удалось записать файл \"" + filesystem::PathStr(file) + L"\": ");
}

// The target must include its folder: a bare "a.ini" has an empty parent path, which is why
// WriteIniText() passes a full path.
void ReplaceFile(const boost::filesystem::path& target, const std::string& bytes) {
    const filesystem::UniqueFd folder = filesystem::OpenFolder(target.parent_path());
    if (!folder || !filesystem::ReplaceFileAt(folder.Get(), target.filename().native(), bytes))
        ThrowWriteError(target);
}

std::string EncodedIniText(const IniSectionTable& sections, Encoding::Type encoding) {
    const std::wstring text = IniText(sections);
    return EncodeString(text.data(), text.size(), encoding, ExceptionThrowPolicy());
}

void WriteIniText(const IniSectionTable& sections, const boost::filesystem::path& file,
                  Encoding::Type encoding) {
    // A parser made from a stream without a store has no file, so writing does nothing.
    if (file.empty()) return;
    // The folder must exist before ReplaceFile() opens it, and it can be missing only when the
    // file is.
    if (!filesystem::FileExist(file)) filesystem::CreateDirByFileName(file);
    boost::filesystem::path target = filesystem::ToPath(filesystem::FullPath(file));
    // A link is followed, so that the file it points to is the one replaced.
    boost::system::error_code error;
    // For a file that does not exist yet this fails, and the full path is kept as the target.
    const boost::filesystem::path real = boost::filesystem::canonical(target, error);
    if (!error) target = real;
    // The text is built and encoded before ReplaceFile() runs, so an invalid entry or a failed
    // encoding throws while the old file is still untouched.
    ReplaceFile(target, EncodedIniText(sections, encoding));
}

[[noreturn]] void ThrowIniKeyNotFound(const std::wstring& key) {
    detail::ThrowInternalErrorFormat(L"Не найден ключ %1%", key);
}

// Turns a missing value into the "key not found" error for the Value methods that take no default.
template <class T>
T RequiredIniValue(std::optional<T> value, const std::wstring& key) {
    if (!value) ThrowIniKeyNotFound(key);
    return std::move(*value);
}

// The section that a reading path resolves to, or the end.
IniSectionTable::iterator ResolveSection(IniSectionTable& sections, const std::wstring& path,
                                         std::wstring& key) {
    // The second split is tried only when the first names no existing section. The key comes from
    // the split tried last, and it is set even when the end is returned.
    auto [section, name] = detail::SplitIniPath(path, true);
    auto it = sections.find(section);
    if (it == sections.end()) {
        std::tie(section, name) = detail::SplitIniPath(path, false);
        it = sections.find(section);
    }
    key = std::move(name);
    return it;
}

}  // namespace

IniParser::IniParser(const std::wstring& file, bool autosave) : impl_(std::make_unique<Impl>()) {
    impl_->file = filesystem::ToPath(file);
    impl_->autosave = autosave;
    if (filesystem::FileExist(impl_->file)) {
        detail::IniParseResult result = detail::ReadIniFile(file);
        impl_->sections = std::move(result.sections);
        // Kept so that a later write uses the encoding the file was read in; with no file the
        // Windows1251 default of Impl stays.
        impl_->encoding = result.encoding;
    } else {
        WarningMsg(L"Configuration file \"" + file + L"\" not found");
    }
}

IniParser::IniParser(const std::wstring& file, Encoding::Type encoding, bool autosave)
    : IniParser(file, autosave) {
    // Set after the file has been read, so it replaces the detected encoding for writing only.
    impl_->encoding = encoding;
}

IniParser::IniParser(std::istream& stream, boost::optional<Encoding::Type> encoding)
    : impl_(std::make_unique<Impl>()) {
    // Used for writing; the encoding argument only governs how the stream is parsed.
    impl_->encoding = Encoding::UTF8;
    // A stream that has already failed gives an empty table, not an error.
    if (stream.fail() || stream.bad()) return;
    impl_->sections = detail::ParseIniStream(stream, encoding).sections;
}

// The encoding here is the one for the bytes given to the store. Parsing gets boost::none and so
// does not depend on it.
IniParser::IniParser(std::istream& stream, Encoding::Type encoding, Store store, bool autosave)
    : IniParser(stream, boost::none) {
    impl_->encoding = encoding;
    impl_->store = std::move(store);
    impl_->autosave = autosave;
}

IniParser::IniParser(const IniParser& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}

IniParser& IniParser::operator=(const IniParser& other) {
    // The copy is complete before the old state is released, so a throw while copying leaves this
    // parser as it was.
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

// Defined here because std::unique_ptr needs the complete Impl to delete it.
IniParser::~IniParser() = default;

// Appends to names without clearing it and returns how many were added; the unnamed section is
// left out.
std::size_t IniParser::SectionsList(std::vector<std::wstring>& names) const {
    std::size_t count = 0;
    for (const auto& [name, keys] : impl_->sections) {
        if (name.empty()) continue;
        names.push_back(name);
        ++count;
    }
    return count;
}

std::size_t IniParser::SectionValuesList(const std::wstring& section,
                                         std::vector<std::wstring>& names) const {
    const std::wstring name = Trimmed(section);
    std::size_t count = 0;
    const auto it = impl_->sections.find(name);
    if (it != impl_->sections.end()) {
        for (const auto& [key, value] : it->second) {
            names.push_back(key);
            ++count;
        }
    }
    // The empty name stands for the root, whose children are the keys without a section and then
    // the sections. With a key "k" ahead of a section "A" the result is "k", "A" and the count is
    // 2.
    if (name.empty()) count += SectionsList(names);
    return count;
}

// The name is taken whole as a section, not split as a path.
bool IniParser::IsBranch(const std::wstring& name) const {
    return impl_->sections.count(Trimmed(name)) != 0;
}

bool IniParser::CheckKey(const std::wstring& key) const {
    return detail::FindIniValue(impl_->sections, key).has_value();
}

std::wstring IniParser::ValueString(const std::wstring& key) const {
    return RequiredIniValue(detail::FindIniValue(impl_->sections, key), key);
}

std::wstring IniParser::ValueString(const std::wstring& key, const std::wstring& value) const {
    return detail::FindIniValue(impl_->sections, key).value_or(value);
}

bool IniParser::ValueBool(const std::wstring& key) const {
    return RequiredIniValue(detail::TryIniValueBool(impl_->sections, key), key);
}

bool IniParser::ValueBool(const std::wstring& key, bool value) const {
    return detail::TryIniValueBool(impl_->sections, key).value_or(value);
}

int IniParser::ValueInt(const std::wstring& key) const {
    return RequiredIniValue(detail::TryIniValueInt(impl_->sections, key), key);
}

int IniParser::ValueInt(const std::wstring& key, int value) const {
    return detail::TryIniValueInt(impl_->sections, key).value_or(value);
}

unsigned long IniParser::ValueSizeT(const std::wstring& key) const {
    return RequiredIniValue(detail::TryIniValueSizeT(impl_->sections, key), key);
}

unsigned long IniParser::ValueSizeT(const std::wstring& key, unsigned long value) const {
    return detail::TryIniValueSizeT(impl_->sections, key).value_or(value);
}

double IniParser::ValueDouble(const std::wstring& key) const {
    return RequiredIniValue(detail::TryIniValueDouble(impl_->sections, key), key);
}

double IniParser::ValueDouble(const std::wstring& key, double value) const {
    return detail::TryIniValueDouble(impl_->sections, key).value_or(value);
}

bool IniParser::SetValue(const std::wstring& key, bool value) {
    return SetValue(key, std::wstring(value ? L"true" : L"false"));
}

bool IniParser::SetValue(const std::wstring& key, int value) {
    return SetValue(key, ToWString(value));
}

bool IniParser::SetValue(const std::wstring& key, unsigned long value) {
    return SetValue(key, ToWString(value));
}

bool IniParser::SetValue(const std::wstring& key, double value) {
    return SetValue(key, ToWString(value));
}

// Without this overload a literal such as L"no" would convert to bool and be stored as "true".
// Null is stored as empty text.
bool IniParser::SetValue(const std::wstring& key, const wchar_t* value) {
    return SetValue(key, std::wstring(value ? value : L""));
}

// Returns false for a refused name or value and also for a failed autosave; in the latter case the
// table already holds the new value.
bool IniParser::SetValue(const std::wstring& key, const std::wstring& value) {
    try {
        auto [section, name] = detail::SplitIniPath(key, true);
        const wchar_t* problem = WriteProblem(section, name, value);
        // Tested only for new entries: IniText() does not repeat it, so a U+FEFF that came in with
        // loaded text does not stop a write.
        if (!problem) problem = ByteOrderMarkProblem(section, name, value);
        if (problem) detail::ThrowInternalErrorFormat(StringView(problem), section, name);
        detail::IniValueForWrite(detail::IniSectionForWrite(impl_->sections, section), name) =
            value;
        AutoSave();
        return true;
    } catch (...) {
        return false;
    }
}

void IniParser::RemoveKey(const std::wstring& key) {
    std::wstring name;
    const auto it = ResolveSection(impl_->sections, key, name);
    // An unknown section means nothing to remove, so nothing is saved either.
    if (it == impl_->sections.end()) return;
    it->second.erase(name);
    // A section goes with its last key, after which IsBranch() no longer finds it.
    if (it->second.empty()) impl_->sections.erase(it);
    AutoSave();
}

void IniParser::RemoveSection(const std::wstring& name) {
    impl_->sections.erase(Trimmed(name));
    AutoSave();
}

// The name may be a key's path, a section or both, so each is removed; with autosave on this can
// write twice.
void IniParser::RemoveNode(const std::wstring& name) {
    RemoveKey(name);
    RemoveSection(name);
}

// With autosave on, this also empties the file or the stored text.
void IniParser::Clear() {
    impl_->sections.clear();
    AutoSave();
}

void IniParser::WriteChanges() {
    // The store takes precedence over the file. Errors from either way of writing reach the caller
    // here, as they do from the Remove methods and Clear(), while SetValue() turns them into
    // false.
    if (impl_->store) {
        impl_->store(EncodedIniText(impl_->sections, impl_->encoding));
        return;
    }
    WriteIniText(impl_->sections, impl_->file, impl_->encoding);
}

void IniParser::AutoSave() {
    if (impl_->autosave) WriteChanges();
}

}  // namespace ovra
