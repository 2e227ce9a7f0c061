/*
 * Checks the INI parser from outside: what it reads, how dotted paths resolve, what a change does
 * in memory and what reaches the file. Tests that need no file build a parser from a string; the
 * others put raw bytes into a temporary folder, run the parser on them and compare the bytes left
 * there, because encoding, line ends and order are part of what is checked. Some also compare the
 * folder listing, so a temporary file left behind fails them.
 */
#include "base/config/ini_parser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/config/config_test_support.h"
#include "base/text/destringify.h"
#include "base/text/exception.h"
#include "base/values/base64.h"

namespace ovra {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, so a name such as app.conf can be reused and a listing shows
// only what that test made.
class IniParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ovra_ini_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::wstring File(const std::string& name) const { return (dir_ / name).wstring(); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

IniParser FromText(const std::string& text) {
    std::istringstream stream(text);
    return IniParser(stream, boost::none);
}

// Returns a marker text when nothing is thrown, so the caller's comparison fails with a readable
// message.
std::wstring ParseError(const std::string& text) {
    try {
        FromText(text);
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        return e.ErrorMessage();
    }
    return L"(no error)";
}

TEST_F(IniParserTest, SyntaxErrorsNameTheLine) {
    struct Case {
        const char* text;
        std::wstring message;
        const wchar_t* excerpt;  // the text the error shows, before Base64
    };
    // The second text has no "]", so its line is masked like a key line and keeps only "[pass=".
    // In the fourth, "k=v" has already opened the section with the empty name, so "[ ]", which
    // trims to that name, counts as a repeat.
    const Case cases[] = {
        {"a=1\n[s\n", L"Символ ']' не найден в строке 2", L"a=***\n***\n"},
        {"[pass=s3cret\n", L"Символ ']' не найден в строке 1", L"[pass=***\n"},
        {"[s]\nk=v\n\n[s]\n", L"Повторное имя секции в строке 4", L"[s]\nk=***\n\n[s]\n"},
        {"k=v\n[ ]\nx=1", L"Повторное имя секции в строке 2", L"k=***\n[ ]\nx=***"},
        {"# c\n = 5\n", L"Не найдено имя ключа в строке 2", L"#***\n =***\n"},
        {"[s]\r\nk=v\r\nno equals\r\n", L"Символ '=' не найден в строке 3",
         L"[s]\r\nk=***\r\n***\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            ParseError(c.text),
            c.message + L" (" + StrToBase64(StringView(c.excerpt), Encoding::UTF8, true) + L")")
            << c.text;
    }
    EXPECT_EQ(ParseError("[s]\nk=1\nk=2\n"), L"Повторное имя ключа в строке 3");
}

// Passwords stand here in a value, a comment, a JSON member of a section name and a line without
// "=". Only the last line is faulty, but the excerpt covers those before it too.
TEST_F(IniParserTest, TheErrorExcerptShowsNoValues) {
    std::string text =
        "[db]\nПароль=s3cret\n; old: password=older\nlogin=admin\n"
        "[clusters.x={\"password\":\"p4ss\"}]\nbroken line with s3cret\n";
    testing::LogCapture capture;
    const std::wstring error = ParseError(text);
    const std::wstring prefix = L"Символ '=' не найден в строке 6 (";
    ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
    const std::wstring excerpt = Base64ToStr(
        StringView(error).substr(prefix.size(), error.size() - prefix.size() - 1), Encoding::UTF8);
    EXPECT_EQ(excerpt,
              L"[db]\nПароль=***\n;***\nlogin=***\n[clusters.x={\"password\":\"***\"}]\n***\n");
    EXPECT_FALSE(capture.Contains(L"s3cret")) << "nor does the error record";
}

// A stream whose buffer fails after the first line.
class FailingBuffer : public std::streambuf {
public:
    // Offers the four characters of "a=1\n" without the terminating zero; asking for a fifth calls
    // underflow, whose exception the stream turns into its bad state.
    FailingBuffer() { setg(text_, text_, text_ + 4); }

protected:
    int_type underflow() override { throw std::runtime_error("device error"); }

private:
    char text_[5] = "a=1\n";
};

TEST_F(IniParserTest, AReadFailureNamesTheLine) {
    FailingBuffer buffer;
    std::istream stream(&buffer);
    try {
        IniParser parser(stream, Encoding::Windows1251);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Ошибка чтения ini-файла в строке 2");
    }
}

// Both the key c of [a.b] and the key b.c of [a] match a.b.c; the existing section a.b wins, so 3
// is found. Of the two sections without keys, "empty" stays because another header follows it,
// while "dropped" comes last and is removed.
TEST_F(IniParserTest, KeyPathsAndValues) {
    const IniParser ini = FromText(
        "top = 1\n; comment\n#comment\n\n[a]\n b.c = 2 \nk=a=b\n[a.b]\nc=3\n[empty]\n[t]\n"
        "yes=TRUE\nno=нет\nmaybe=maybe\nbig=3000000000\npi=3.5\nlast=x\n[dropped]\n");
    EXPECT_EQ(ini.ValueString(L"top"), L"1");
    EXPECT_EQ(ini.ValueString(L"a.b.c"), L"3");
    EXPECT_EQ(ini.ValueString(L" a.k "), L"a=b");
    EXPECT_TRUE(ini.CheckKey(L"a.b.c"));
    EXPECT_FALSE(ini.CheckKey(L"a.x"));
    EXPECT_TRUE(ini.IsBranch(L"empty"));
    EXPECT_FALSE(ini.IsBranch(L"dropped"));
    EXPECT_EQ(ini.ValueString(L"a.x", L"def"), L"def");
    EXPECT_TRUE(ini.ValueBool(L"t.yes"));
    EXPECT_FALSE(ini.ValueBool(L"t.no", true));
    EXPECT_TRUE(ini.ValueBool(L"t.none", true));
    // A default stands in for a missing key only; a value that is there but does not convert still
    // throws.
    EXPECT_THROW(ini.ValueBool(L"t.maybe", true), DeStringifyError);
    EXPECT_EQ(ini.ValueSizeT(L"t.big"), 3000000000ul);
    EXPECT_EQ(ini.ValueDouble(L"t.pi"), 3.5);
    EXPECT_EQ(ini.ValueInt(L"top", 9), 1);
    try {
        ini.ValueInt(L"t.big");
        ADD_FAILURE() << "no range error";
    } catch (const DeStringifyError& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Выход за пределы допустимых значений!");
    }
    try {
        ini.ValueString(L"a.missing ");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Не найден ключ a.missing ");
    }
    std::vector<std::wstring> names;
    EXPECT_EQ(ini.SectionsList(names), 4u);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"a.b", L"empty", L"t"}));
    names.clear();
    EXPECT_EQ(ini.SectionValuesList(L"", names), 5u);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"top", L"a", L"a.b", L"empty", L"t"}));
    names.clear();
    EXPECT_EQ(ini.SectionValuesList(L" a ", names), 2u);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"b.c", L"k"}));
}

TEST_F(IniParserTest, ChangesInMemory) {
    IniParser ini = FromText("[a]\nb.c=1\n[a.b]\nc=2\n");
    // With the section a.b gone, the same path falls back to the key b.c of a, which was hidden
    // until now.
    ini.RemoveSection(L"a.b");
    EXPECT_EQ(ini.ValueString(L"a.b.c"), L"1");
    // Writing splits at the last dot, so this creates the section a.b again with c=5 and leaves
    // b.c=1 in a untouched; that is why 1 shows again once c has been removed.
    EXPECT_TRUE(ini.SetValue(L"a.b.c", 5));
    EXPECT_EQ(ini.ValueInt(L"a.b.c"), 5);
    EXPECT_TRUE(ini.IsBranch(L"a.b"));
    ini.RemoveKey(L"a.b.c");
    EXPECT_FALSE(ini.IsBranch(L"a.b")) << "its last key went";
    ini.RemoveKey(L"nowhere.k");
    EXPECT_EQ(ini.ValueString(L"a.b.c"), L"1");
    ini.RemoveNode(L"a");
    EXPECT_FALSE(ini.IsBranch(L"a"));
    IniParser copy = ini;
    copy.SetValue(L"x", true);
    EXPECT_FALSE(ini.CheckKey(L"x"));
    EXPECT_TRUE(copy.ValueBool(L"x"));
}

TEST_F(IniParserTest, WrittenTextIsSortedAndPlain) {
    Write("app.conf", "; comment\n[z]\nb = 2\na=1\n\n[a]\nk=v\ntop=1\n");
    IniParser ini(File("app.conf"), false);
    ini.SetValue(L"x", L"top level");
    ini.SetValue(L"a.d", 2.5);
    ini.SetValue(L"a.n", 3000000000ul);
    ini.WriteChanges();
    // Top-level keys come first and without a header, because the empty section name sorts before
    // the others.
    EXPECT_EQ(Read("app.conf"),
              "x=top level\n[a]\nd=2.5\nk=v\nn=3000000000\ntop=1\n[z]\na=1\nb=2\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"app.conf"}) << "no temporary file is left";
}

TEST_F(IniParserTest, Encodings) {
    // A missing file: created with its folders on the first autosave, in Windows-1251.
    testing::LogCapture capture;
    const std::wstring created = File("sub/dir/new.conf");
    IniParser fresh(created, true);
    EXPECT_TRUE(capture.Contains(L"Configuration file \"" + created + L"\" not found"));
    EXPECT_TRUE(fresh.SetValue(L"s.k", L"ключ"));
    // These are the Windows-1251 bytes of "ключ". They are not valid UTF-8, since 0xEA opens a
    // three-byte sequence that 0xEB cannot continue; detection in the next case rests on that.
    EXPECT_EQ(Read("sub/dir/new.conf"), "[s]\nk=\xEA\xEB\xFE\xF7\n");

    // Windows-1251 is detected, and kept when written.
    Write("cp.conf", "[s]\nk=\xEA\xEB\xFE\xF7\n");
    IniParser cp(File("cp.conf"), false);
    EXPECT_EQ(cp.ValueString(L"s.k"), L"ключ");
    cp.WriteChanges();
    EXPECT_EQ(Read("cp.conf"), "[s]\nk=\xEA\xEB\xFE\xF7\n");

    // UTF-8 with a mark is read without it; an empty file is UTF-8.
    Write("bom.conf", "\xEF\xBB\xBF[s]\nk=ключ\n");
    EXPECT_EQ(IniParser(File("bom.conf"), false).ValueString(L"s.k"), L"ключ");
    Write("empty.conf", "");
    IniParser empty(File("empty.conf"), true);
    empty.SetValue(L"k", L"ключ");
    EXPECT_EQ(Read("empty.conf"), "k=ключ\n");

    // A given encoding is the one written, whatever was read.
    IniParser given(File("bom.conf"), Encoding::Windows1251, false);
    given.WriteChanges();
    EXPECT_EQ(Read("bom.conf"), "[s]\nk=\xEA\xEB\xFE\xF7\n");

    // A parser from a stream has no file.
    std::istringstream stream("[s]\nk=1\n");
    IniParser streamed(stream, Encoding::Windows1251);
    EXPECT_EQ(streamed.ValueInt(L"s.k"), 1);
    streamed.WriteChanges();
}

TEST_F(IniParserTest, Utf16StreamsAreDecodedBeforeTheyAreSplit) {
    // "Њ" is U+040A: one of its two bytes is 0x0A in either byte order.
    const std::wstring text = L"[Њ]\r\nk = Њ1\n\n; Њ\n[t]\nn=2\n";
    // Little-endian stores the letter as 0A 04 and big-endian as 04 0A, so cutting the bytes at
    // 0x0A would break it apart in either order.
    for (const Encoding::Type encoding : {Encoding::UTF16LE, Encoding::UTF16BE}) {
        std::istringstream stream(
            EncodeString(text.data(), text.size(), encoding, ExceptionThrowPolicy()));
        const IniParser ini(stream, encoding);
        EXPECT_EQ(ini.ValueString(L"Њ.k"), L"Њ1") << encoding;
        EXPECT_EQ(ini.ValueInt(L"t.n"), 2) << encoding;
    }
}

TEST_F(IniParserTest, ValuesThatWouldInjectKeysAreRefused) {
    Write("app.conf", "[s]\nk=v\n");
    IniParser ini(File("app.conf"), true);
    for (const wchar_t* value : {L"x\nadmin=1", L"x\n[other]", L"\n", L"a\uFEFFb"})
        EXPECT_FALSE(ini.SetValue(L"s.k", value));
    // For example, "s.a=b" with the value v would come back as the key a with the value "b=v", and
    // the header for "a]b" would end at its first "]" and name the section a.
    for (const wchar_t* key : {L"s.a=b", L"s.", L"s.[x", L"s.#x", L"s.;x", L"a]b.k", L"s\n.k",
                               L"s. [x", L"s .x", L"s. #x", L"s.\t;x", L"\uFEFFk"})
        EXPECT_FALSE(ini.SetValue(key, L"v")) << key;
    EXPECT_EQ(ini.ValueString(L"s.k"), L"v");
    EXPECT_EQ(Read("app.conf"), "[s]\nk=v\n");
}

TEST_F(IniParserTest, WhateverSetValueTakesReadsBackTheSame) {
    // Key paths made of the characters that the INI form gives a meaning, each tried on its
    // own file: an accepted one must read back as the same section, key and value.
    const std::wstring pieces[] = {L"s", L".", L" ",  L"[",  L"]",     L"#",
                                   L";", L"=", L"\r", L"\t", L"\uFEFF"};
    std::vector<std::wstring> paths{L""};
    // Two rounds over the 11 pieces: the list grows from 1 to 12 and then to 144 paths. The count
    // is taken before each round, since the inner loop appends to the list it walks.
    for (int length = 0; length < 2; ++length) {
        const std::size_t count = paths.size();
        for (std::size_t i = 0; i < count; ++i)
            for (const std::wstring& piece : pieces) paths.push_back(paths[i] + piece);
    }
    int accepted = 0;
    testing::LogCapture capture;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::wstring path = paths[i] + L"k";
        const std::string name = "rt" + std::to_string(i) + ".conf";
        IniParser ini(File(name), Encoding::UTF8, false);
        // A refusal is a valid outcome here; only what is accepted has to survive the round trip,
        // including the CR inside the value.
        if (!ini.SetValue(path, L"v\rw")) continue;
        ++accepted;
        ASSERT_NO_THROW(ini.WriteChanges()) << path;
        std::vector<std::wstring> before, after;
        ini.SectionValuesList(L"", before);
        const IniParser back(File(name), false);
        back.SectionValuesList(L"", after);
        EXPECT_EQ(after, before) << path;
        EXPECT_EQ(back.ValueString(path, L"(missing)"), L"v\rw") << path;
    }
    // Without this bound the test would pass even if SetValue refused everything.
    EXPECT_GT(accepted, 20);
    EXPECT_TRUE(capture.Contains(L"недопустимо в ini-файле"));
}

TEST_F(IniParserTest, ValuesAreWrittenBackAsTheyWereRead) {
    // A CR inside a value belongs to it, while the one before the line feed is trimmed with the
    // blanks, so only k keeps its CR.
    Write("app.conf", "[s]\nk=a\rb\nm=x\r\n");
    IniParser ini(File("app.conf"), true);
    EXPECT_EQ(ini.ValueString(L"s.k"), L"a\rb");
    EXPECT_TRUE(ini.SetValue(L"s.n", L"1"));
    ini.WriteChanges();
    EXPECT_EQ(Read("app.conf"), "[s]\nk=a\rb\nm=x\nn=1\n");
}

TEST_F(IniParserTest, AFailedWriteLeavesTheFileWhole) {
    Write("app.conf", "[s]\nk=old\n");
    IniParser ini(File("app.conf"), Encoding::Windows1251, true);
    // Windows-1251 has no CJK characters: the autosave fails before the file is touched.
    EXPECT_FALSE(ini.SetValue(L"s.k", L"\x4E2D"));
    EXPECT_EQ(Read("app.conf"), "[s]\nk=old\n");
    EXPECT_THROW(ini.WriteChanges(), Exception);
    EXPECT_EQ(Read("app.conf"), "[s]\nk=old\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"app.conf"});

    // A folder that cannot take the new file: an error, and the file as it was.
    IniParser writable(File("app.conf"), false);
    writable.SetValue(L"s.k", L"new");
    // Without write permission on the folder the temporary file cannot be created there. The mode
    // is set back at the end, or TearDown could not delete the folder's content.
    ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
    if (::access(dir_.c_str(), W_OK) != 0) {  // not when running as root
        EXPECT_THROW(writable.WriteChanges(), Exception);
        EXPECT_EQ(Read("app.conf"), "[s]\nk=old\n");
    }
    ::chmod(dir_.c_str(), 0700);
}

// A write puts a new file in place of the old one, so link and mode do not carry over by
// themselves: the link's target has to be replaced, and the new file must get the old mode 0600.
TEST_F(IniParserTest, AWriteKeepsTheModeAndFollowsLinks) {
    Write("secret.conf", "[s]\nПароль=1\n");
    ASSERT_EQ(::chmod((dir_ / "secret.conf").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "secret.conf", dir_ / "link.conf");
    IniParser ini(File("link.conf"), true);
    EXPECT_TRUE(ini.SetValue(L"s.Пароль", L"2"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.conf"));
    EXPECT_EQ(Read("secret.conf"), "[s]\nПароль=2\n");
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "secret.conf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.conf", "secret.conf"}));
}

}  // namespace
}  // namespace ovra
