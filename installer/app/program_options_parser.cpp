#include "installer/app/program_options_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/value_semantic.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text/char_class.h"
#include "base/text/scope_guard.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_options.h"
#include "installer/app/path_text.h"

namespace po = boost::program_options;

namespace ovra::zenkard {

namespace {

std::string NarrowName(const std::wstring& name) {
    return EncodeToString(StringView(name), Encoding::UTF8);
}

std::wstring Utf8ToWide(const std::string& text) {
    return DecodeToWString(BinaryStringView(text), Encoding::UTF8);
}

struct OptionRegistrar {
    po::options_description& description;

    template <class T>
    void operator()(const OptionField<T>& field) const {
        const std::string name = NarrowName(field.name);
        if constexpr (std::is_same_v<T, bool>) {
            description.add_options()(name.c_str(), "");
            description.add_options()(("no-" + name).c_str(), "");
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            description.add_options()(name.c_str(), po::value<std::string>());
        } else if constexpr (std::is_same_v<T, unsigned int>) {
            description.add_options()(name.c_str(), po::wvalue<unsigned int>());
        } else {
            static_assert(std::is_enum_v<T> || std::is_same_v<T, int>,
                          "every installer option is a bool, a text or a 32-bit number");
            description.add_options()(name.c_str(), po::wvalue<int>());
        }
    }
};

struct CommandLineReader {
    const po::variables_map& variables;

    template <class T>
    void operator()(OptionField<T>& field) const {
        const std::string name = NarrowName(field.name);
        if constexpr (std::is_same_v<T, bool>) {
            if (variables.count("no-" + name)) {
                field.value = false;
            } else if (variables.count(name)) {
                field.value = true;
            }
            return;
        } else {
            if (!variables.count(name)) return;
            const po::variable_value& value = variables[name];
            if constexpr (std::is_same_v<T, std::wstring>) {
                field.value = Utf8ToWide(value.as<std::string>());
            } else if constexpr (std::is_same_v<T, unsigned int>) {
                field.value = value.as<unsigned int>();
            } else {
                field.value = static_cast<T>(value.as<int>());
            }
        }
    }
};

bool IniTextIsFalse(const std::string& text) {
    static const char* const kFalseWords[] = {"0", "false", "no", "off"};
    for (const char* word : kFalseWords) {
        if (ovra::BinaryStringView(text).iequals(ovra::BinaryStringView(word))) return true;
    }
    return false;
}

// The lines of an options file as the INI reader sees them: 1-based, trimmed.
std::vector<std::string> TrimmedLines(const std::string& content) {
    std::vector<std::string> lines;
    std::istringstream stream(content);
    for (std::string line; std::getline(stream, line);) {
        boost::algorithm::trim(line);
        lines.push_back(std::move(line));
    }
    return lines;
}

// The key of a "key=value" line, trimmed; empty for blank, comment and section lines.
std::string KeyOfLine(const std::string& line) {
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') return {};
    return boost::algorithm::trim_copy(line.substr(0, line.find('=')));
}

// The line of the first top-level occurrence of `key` (top-level keys stand before any
// section), 0 when there is none.
std::size_t TopLevelKeyLine(const std::string& content, const std::string& key) {
    const std::vector<std::string> lines = TrimmedLines(content);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i][0] == '[') break;
        if (KeyOfLine(lines[i]) == key) return i + 1;
    }
    return 0;
}

// A value in the options file that its option cannot take.
struct BadOptionValue : std::runtime_error {
    BadOptionValue(std::string option, const std::string& value, const char* wanted)
        : std::runtime_error("the value ('" + value + "') of option '" + option + "' is not " +
                             wanted),
          option(std::move(option)) {}
    std::string option;
};

struct IniReader {
    const boost::property_tree::ptree& tree;

    // The first top-level key of that name; keys of sections are children of their
    // section's node and are not seen here.
    const std::string* Find(const std::string& key) const {
        for (const auto& [name, node] : tree) {
            if (name == key && node.empty()) return &node.data();
        }
        return nullptr;
    }

    template <class T>
    void operator()(OptionField<T>& field) const {
        const std::string* text = Find(NarrowName(field.name));
        if (!text) return;
        if constexpr (std::is_same_v<T, bool>) {
            field.value = !IniTextIsFalse(*text);
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            field.value = Utf8ToWide(*text);
        } else if constexpr (std::is_same_v<T, unsigned int>) {
            field.value = Number<unsigned int>(field.name, *text, "a number from 0 to 4294967295");
        } else {
            field.value = static_cast<T>(Number<int>(field.name, *text, "a whole number"));
        }
    }

    template <class N>
    static N Number(const std::wstring& name, const std::string& text, const char* wanted) {
        try {
            return boost::lexical_cast<N>(text);
        } catch (const boost::bad_lexical_cast&) {
            throw BadOptionValue(NarrowName(name), text, wanted);
        }
    }
};

// Boost's own what() fills its "%name%" placeholders again and again until none is left,
// so a word that holds one ("--target=%value%") never ends: the text is made here instead,
// each word put in once. Derived only to reach the words the error keeps.
class ParseErrorText : po::error_with_option_name {
public:
    static std::string Of(const po::error_with_option_name& e) {
        const std::string name = e.get_option_name();  // the word itself when none was known
        const std::string value = Word(e, "value");
        if (dynamic_cast<const po::validation_error*>(&e)) {
            if (value.empty()) return "the argument for option '" + name + "' is invalid";
            return "the argument ('" + value + "') for option '" + name + "' is invalid";
        }
        if (dynamic_cast<const po::multiple_occurrences*>(&e)) {
            return "option '" + name + "' cannot be specified more than once";
        }
        if (const auto* syntax = dynamic_cast<const po::invalid_syntax*>(&e)) {
            if (syntax->kind() == po::invalid_syntax::missing_parameter) {
                return "the required argument for option '" + name + "' is missing";
            }
            if (syntax->kind() == po::invalid_syntax::extra_parameter) {
                return "option '" + name + "' does not take any arguments";
            }
        }
        return "option '" + name + "' is malformed in '" + Word(e, "original_token") + "'";
    }

private:
    static std::string Word(const po::error_with_option_name& e, const std::string& key) {
        const auto& words = e.*(&ParseErrorText::m_substitutions);
        const auto found = words.find(key);
        return found == words.end() ? std::string() : found->second;
    }
};

// An options file is read only when it is a regular file of at most this size: a FIFO
// would block start-up before anything else, a device such as /dev/zero would never end.
constexpr std::size_t kMaxOptionsFileBytes = 1024 * 1024;

// The whole content of the options file; nothing when it cannot be opened, is not a
// regular file, is larger than kMaxOptionsFileBytes or cannot be read.
std::optional<std::string> ReadOptionsFile(const boost::filesystem::path& path) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto closer = CreateScopeExitAction([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > kMaxOptionsFileBytes) {
        return std::nullopt;
    }
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) return content;
        content.append(buffer, static_cast<std::size_t>(count));
        if (content.size() > kMaxOptionsFileBytes) return std::nullopt;  // grew while read
    }
}

// "<file>(<line>): ", or "<file>: " when the line is not known, as wide text.
std::wstring PlaceInFile(const boost::filesystem::path& path, std::size_t line) {
    std::wstring place = PathToWide(path);
    if (line > 0) place += L"(" + std::to_wstring(line) + L")";
    return place + L": ";
}

}  // namespace

void DescribeInstallerOptions(po::options_description& description) {
    InstallerProgramOptionsData options;
    VisitFields(options, OptionRegistrar{description});
}

template <class TProgramOptionsData>
BoostCommandLineParser<TProgramOptionsData>::BoostCommandLineParser(int argc, char** argv) {
    try {
        po::options_description description(po::options_description::m_default_line_length,
                                            po::options_description::m_default_line_length / 2);
        DescribeInstallerOptions(description);
        const int style = po::command_line_style::allow_long |
                          po::command_line_style::long_allow_adjacent |
                          po::command_line_style::long_allow_next;
        po::parsed_options parsed = po::command_line_parser(argc, argv)
                                        .options(description)
                                        .style(style)
                                        .allow_unregistered()
                                        .run();
        po::store(parsed, variables_, false);
        VisitFields(options_, CommandLineReader{variables_});
        succeeded_ = true;
    } catch (const po::error_with_option_name& e) {
        ZK_LOG_ERROR(L"Unable to parse options: %1%", Utf8ToWide(ParseErrorText::Of(e)));
        options_ = TProgramOptionsData();
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(L"Unable to parse options: %1%", e);
        // A half-read command line must not pass for a complete one.
        options_ = TProgramOptionsData();
    }
}

template <class TProgramOptionsData>
bool ConfigParser<TProgramOptionsData>::load(const boost::filesystem::path& path) {
    try {
        const std::optional<std::string> content = ReadOptionsFile(path);
        if (!content) {
            ZK_LOG_ERROR(L"Config file open error");
            return false;
        }
        std::istringstream file(*content);
        boost::property_tree::ptree tree;
        try {
            boost::property_tree::ini_parser::read_ini(file, tree);
        } catch (const boost::property_tree::ini_parser::ini_parser_error& e) {
            // The reader read a stream, so its own text names no file.
            std::string what = e.message();
            if (what == "duplicate key name" && e.line() > 0) {
                const std::vector<std::string> lines = TrimmedLines(*content);
                if (e.line() <= lines.size()) what += " '" + KeyOfLine(lines[e.line() - 1]) + "'";
            }
            ZK_LOG_ERROR(L"Config parse error: %1%",
                         PlaceInFile(path, e.line()) + Utf8ToWide(what));
            return false;
        }
        try {
            VisitFields(options_, IniReader{tree});
        } catch (const BadOptionValue& e) {
            ZK_LOG_ERROR(
                L"Config load error: %1%",
                PlaceInFile(path, TopLevelKeyLine(*content, e.option)) + Utf8ToWide(e.what()));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(L"Config load error: %1%", e);
        return false;
    }
}

ParsedProgramOptions ParseProgramOptions(int argc, char** argv,
                                         const boost::filesystem::path& defaultConfigPath) {
    ParsedProgramOptions result;
    const BoostCommandLineParser<InstallerProgramOptionsData> commandLine(argc, argv);
    if (!commandLine.Succeeded()) result.complete = false;
    const InstallerProgramOptionsData& given = commandLine.Options();

    const boost::filesystem::path configPath =
        given.config.value ? WideToPath(*given.config.value) : defaultConfigPath;

    boost::system::error_code error;
    const boost::filesystem::file_status status = boost::filesystem::status(configPath, error);
    if (boost::filesystem::exists(status)) {
        if (!ConfigParser<InstallerProgramOptionsData>(result.options).load(configPath)) {
            result.complete = false;
        }
    } else if (error && status.type() != boost::filesystem::file_not_found) {
        // Whether the file is there cannot be told (a folder on the way is not readable):
        // running without options that may be in it could start the wrong mode.
        ZK_LOG_ERROR(L"Config file status error: %1%", Utf8ToWide(error.message()));
        result.complete = false;
    }

    MergeOptions(result.options, given);
    // Taken as meant, from either source, before anything compares, logs or passes them on.
    NormalizePathOptions(result.options);
    return result;
}

template class BoostCommandLineParser<InstallerProgramOptionsData>;
template class ConfigParser<InstallerProgramOptionsData>;

}  // namespace ovra::zenkard
