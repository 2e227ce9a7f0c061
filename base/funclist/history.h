// History messages: entries about actions that any code reports through ovra::history, and
// that the current history handler receives. The library's own handler drops them; a module
// that gives them meaning registers a handler of its own, which is current until it goes.
//
//   class Journal : public ovra::history::HistoryHandlerCreator {
//       void Handle(const std::wstring& first, const boost::optional<std::wstring>& second,
//                   const boost::optional<std::wstring>& third,
//                   const ovra::history::MessageValue& value,
//                   std::shared_ptr<const ovra::Record> attributes,
//                   ovra::PublicationPolicy policy) override { /* keep the entry */ }
//   };
//   static ovra::Factory::TemplateItem<ovra::history::HistoryHandlerCreator, Journal> item(
//       ovra::history::HistoryHandlerFactory());
//   void OnLogin() { ovra::history::HistoryMsg(L"login", L"user", L"ok"); }   // to Journal
//
// Records of attributes travel as shared copies: the handler may keep them.
#pragma once

#include <boost/optional/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "base/http/factory.h"

namespace ovra {

class Record;
class RecordSet;

// Travels with each message; 0 when the caller gives none.
enum class PublicationPolicy : int32_t { Default = 0 };

namespace history {

// The "nothing" alternative of a message's value.
struct NoneType {};
using MessageValue =
    std::variant<boost::optional<int64_t>, boost::optional<std::wstring>, NoneType>;

// The handler interface and the library's default handler, whose operations do nothing.
class HistoryHandlerCreator {
public:
    virtual ~HistoryHandlerCreator();
    // A record set of history entries; the handler may change it.
    virtual void HandleSet(RecordSet& entries, PublicationPolicy policy);
    // One message: three texts (the last two optional), a value, an optional record of
    // attributes (null: none) and the policy.
    virtual void Handle(const std::wstring& first, const boost::optional<std::wstring>& second,
                        const boost::optional<std::wstring>& third, const MessageValue& value,
                        std::shared_ptr<const Record> attributes, PublicationPolicy policy);
    // Attributes that apply to the messages that follow.
    virtual void SetContextAttributes(const Record& attributes);
};

// The registration point; the library registers its default handler while it is loaded.
Factory::AbstractFactory& HistoryHandlerFactory();

void HistoryMsg(const std::wstring& first, const std::wstring& second, const std::wstring& third);
void HistoryMsg(const std::wstring& first, const std::wstring& second, const std::wstring& third,
                PublicationPolicy policy);
// With a record of attributes: the handler receives a copy of its own, so the caller's
// record stays as it is whatever the handler does.
void HistoryMsg(const std::wstring& first, const std::wstring& second, const std::wstring& third,
                const Record& attributes);
void HistoryMsg(const std::wstring& first, const std::wstring& second, const std::wstring& third,
                const Record& attributes, PublicationPolicy policy);
void HistoryMsgSet(RecordSet& entries);
void HistoryMsgSet(RecordSet& entries, PublicationPolicy policy);
void SetContextAttributes(const Record& attributes);

}  // namespace history
}  // namespace ovra
