/*
 * Parses the braces text of a scalar array with a state machine and turns such a text into a
 * field's flags. The constructor wires states and callbacks once; each Parse collects quoted
 * stretches in element_ and pushes finished elements to the vector behind output_. Since both are
 * members, a parser can serve only one parse at a time, and each thread has its own.
 */
#include "base/serialization/scalar_array_parser.h"

#include <memory>

#include "base/records/fld_format.h"
#include "base/serialization/type_system_error.h"

namespace ovra::ScalarArrayUtilities {

namespace {

bool StartNewToken(const wchar_t*, unsigned long) { return true; }

}  // namespace

ArrayParser::ArrayParser() {
    State& start = StartState();
    State& final = AddState(L"final");
    State& text = AddState(L"text");
    State& escapeCheck = AddState(L"escape_check");
    final.SetFinal(true);

    const Callback append = MakeCallback([this](const wchar_t* token, unsigned long length) {
        element_.append(token, length);
        return true;
    });
    const Callback push = MakeCallback([this](const wchar_t*, unsigned long) {
        output_->push_back(element_);
        element_.clear();
        return true;
    });
    const Callback reset = MakeCallback(&StartNewToken);

    start.AddTransition(L'{', &start, nullptr, nullptr);
    start.AddTransition(L'"', &text, nullptr, reset);
    // Pushing here makes "{}" one empty element, not none, and gives {"a",} an empty second
    // element.
    start.AddTransition(L'}', &final, push, nullptr);
    text.AddTransition(L'"', &escapeCheck, append, nullptr);
    // Takes every symbol but the quote, so a comma or '}' inside quotes is text. The other states
    // have no default, and an unexpected symbol there fails the run.
    text.SetDefaultTransition(&text, nullptr, nullptr);
    escapeCheck.AddTransition(L',', &start, push, nullptr);
    // The second quote of a doubled pair starts the next stretch with itself.
    escapeCheck.AddTransition(L'"', &text, reset, nullptr);
    escapeCheck.AddTransition(L'}', &final, push, nullptr);
}

ArrayParser::~ArrayParser() = default;

bool ArrayParser::Parse(StringView text, std::vector<std::wstring>& out) {
    output_ = &out;
    // A failed run can leave text behind: after {"a" the next parse would otherwise begin its
    // first element with that a.
    element_.clear();
    return Run(text.data(), text.size());
}

ArrayParser& ThreadArrayParser() {
    thread_local std::unique_ptr<ArrayParser> parser;
    if (!parser) parser = std::make_unique<ArrayParser>();
    return *parser;
}

TriFlags FlagsFromArrayText(StringView text, const IFldFormat& format) {
    std::vector<std::wstring> items;
    if (!ThreadArrayParser().Parse(text, items))
        detail::ThrowTypeSystemError(L"Ошибка при разборе массива скалярных значений");
    TriFlags flags;
    std::size_t next = 0;
    for (const auto& [number, name] : format.Dictionary()) {
        // Tested before items[next] is read, so too few elements end in an exception, not in a
        // read past the end.
        if (next == items.size()) detail::ThrowFlagCountMismatch(format.Name());
        const std::wstring& item = items[next++];
        if (item == L"true")
            flags.Set(static_cast<unsigned long>(number), true);
        else if (item == L"false")
            flags.Set(static_cast<unsigned long>(number), false);
        else if (item == L"null")
            flags.Set(static_cast<unsigned long>(number), nullptr);
        else
            detail::ThrowInvalidFlagValue(item, name, format.Name());
    }
    return flags;
}

}  // namespace ovra::ScalarArrayUtilities
