/*
 * Keeps a stack of agents describing the work in progress in the current context and puts their
 * descriptions before an error text. Agents push themselves when built and pop when destroyed;
 * BuildTraceErrorMessage lets those above the topmost stub write, oldest first.
 */
#include "base/text/trace.h"

#include "base/text/context_flags.h"

namespace ovra {

namespace {

constexpr wchar_t kEntryPrefix[] = L"\n>>\t";
constexpr wchar_t kTraceHead[] = L"При выполнении следующей последовательности действий:";
constexpr wchar_t kTraceTail[] = L"\nпроизошла ошибка:\n";
// A text that begins with this already carries a trace.
constexpr wchar_t kTraceMark[] = L"При выполнении следующей";

std::deque<detail::InfoStackAgent*>& ContextStack() {
    return detail::CurrentContextState().traceStack;
}

}  // namespace

namespace detail {

InfoStackAgent::InfoStackAgent(Writer writer, void* argument)
    : writer_(writer), argument_(argument), stack_(&ContextStack()) {
    stack_->push_back(this);
}

// Removes the top entry without checking that it is this agent, hence the strict reverse order of
// destruction.
InfoStackAgent::~InfoStackAgent() { stack_->pop_back(); }

void InfoStackAgent::Invoke(WStringBuilder& builder) const {
    builder.Append(kEntryPrefix);
    if (writer_) writer_(builder, argument_);
}

}  // namespace detail

namespace trace_utils {

std::wstring BuildTraceErrorMessage(const StringView& text) {
    // 24 is the length of kTraceMark; returning here keeps a rethrown text from getting a second
    // trace.
    if (text.size() >= 24 && text.starts_with(kTraceMark)) return text.to_string();
    const auto& stack = ContextStack();
    if (stack.empty() || stack.back()->IsStub()) return text.to_string();
    size_t first = stack.size() - 1;
    while (first > 0 && !stack[first - 1]->IsStub()) --first;

    std::wstring result = kTraceHead;
    WStringBuilder builder(result);
    for (size_t i = first; i < stack.size(); ++i) stack[i]->Invoke(builder);
    builder.Append(kTraceTail);
    builder.Append(text);
    return result;
}

std::wstring BuildTraceErrorMessage(const std::wstring& text) {
    return BuildTraceErrorMessage(StringView(text));
}

}  // namespace trace_utils
}  // namespace ovra
