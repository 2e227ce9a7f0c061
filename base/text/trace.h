// The per-context trace stack that decorates error texts with what was being done.
//
//   #include "base/text/exception.h"
//   auto describeLoad = [](ovra::WStringBuilder& b, void* arg) {
//       b << L"loading " << *static_cast<std::wstring*>(arg);
//   };
//   std::wstring path = L"/etc/app.ini";
//   ovra::detail::InfoStackAgent agent(describeLoad, &path);
//   throw ovra::Exception(ovra::trace_utils::BuildTraceErrorMessage(L"bad header"));
//   // "При выполнении следующей последовательности действий:\n>>\tloading /etc/app.ini"
//   // "\nпроизошла ошибка:\nbad header"
//
// Agents are scope objects and must end in the reverse order of their creation within one
// context. An agent without a writer is a stub: a barrier below which nothing is listed.
#pragma once

#include <deque>
#include <string>

#include "base/text/allocator.h"
#include "base/text/string_view.h"

namespace ovra {
namespace detail {

class InfoStackAgent {
public:
    using Writer = void (*)(WStringBuilder& builder, void* argument);

    InfoStackAgent(Writer writer, void* argument);
    ~InfoStackAgent();
    InfoStackAgent(const InfoStackAgent&) = delete;
    InfoStackAgent& operator=(const InfoStackAgent&) = delete;

    // Appends the entry prefix (line feed, ">>", tab) and what the writer writes.
    void Invoke(WStringBuilder& builder) const;
    bool IsStub() const { return writer_ == nullptr; }

private:
    Writer writer_;
    void* argument_;
    std::deque<InfoStackAgent*>* stack_;
};

}  // namespace detail

namespace trace_utils {

std::wstring BuildTraceErrorMessage(const StringView& text);
std::wstring BuildTraceErrorMessage(const std::wstring& text);
inline std::wstring BuildTraceErrorMessage(const wchar_t* text) {
    return BuildTraceErrorMessage(StringView(text));
}

}  // namespace trace_utils
}  // namespace ovra
