/*
 * Passes each reported message to the handler that is current at the moment of the call, so
 * callers need not know which one that is. The short overloads fill in the default policy and call
 * the long ones, which look the handler up and do nothing when there is none. The default handler
 * registers itself with the factory through a static object.
 */
#include "base/funclist/history.h"

#include "base/records/record.h"

namespace ovra::history {
namespace {

// Null only outside the lifetime of the library's static objects; messages are then dropped.
HistoryHandlerCreator* Current() {
    return Factory::CurrentObject<HistoryHandlerCreator>(HistoryHandlerFactory());
}

}  // namespace

HistoryHandlerCreator::~HistoryHandlerCreator() = default;
void HistoryHandlerCreator::HandleSet(RecordSet&, PublicationPolicy) {}
void HistoryHandlerCreator::Handle(const std::wstring&, const boost::optional<std::wstring>&,
                                   const boost::optional<std::wstring>&, const MessageValue&,
                                   std::shared_ptr<const Record>, PublicationPolicy) {}
void HistoryHandlerCreator::SetContextAttributes(const Record&) {}

// Built on first use, so static objects in other source files can register handlers whatever the
// order of initialization.
Factory::AbstractFactory& HistoryHandlerFactory() {
    static Factory::AbstractFactory factory;
    return factory;
}

namespace {
// The factory is built while this item's argument is evaluated, so it is destroyed after the item.
Factory::TemplateItem<HistoryHandlerCreator, HistoryHandlerCreator, true> defaultHandler(
    HistoryHandlerFactory());
}  // namespace

void HistoryMsg(const std::wstring& first, const std::wstring& second, const std::wstring& third) {
    HistoryMsg(first, second, third, PublicationPolicy::Default);
}

void HistoryMsg(const std::wstring& first, const std::wstring& second, const std::wstring& third,
                PublicationPolicy policy) {
    // The three texts arrive as present optionals even when empty; the null pointer says that no
    // attributes came.
    if (HistoryHandlerCreator* handler = Current())
        handler->Handle(first, second, third, NoneType{}, nullptr, policy);
}

void HistoryMsg(const std::wstring& first, const std::wstring& second, const std::wstring& third,
                const Record& attributes) {
    HistoryMsg(first, second, third, attributes, PublicationPolicy::Default);
}

void HistoryMsg(const std::wstring& first, const std::wstring& second, const std::wstring& third,
                const Record& attributes, PublicationPolicy policy) {
    // The copy is made only once a handler is found.
    if (HistoryHandlerCreator* handler = Current())
        handler->Handle(first, second, third, NoneType{},
                        std::make_shared<Record>(attributes), policy);
}

void HistoryMsgSet(RecordSet& entries) { HistoryMsgSet(entries, PublicationPolicy::Default); }

void HistoryMsgSet(RecordSet& entries, PublicationPolicy policy) {
    if (HistoryHandlerCreator* handler = Current()) handler->HandleSet(entries, policy);
}

void SetContextAttributes(const Record& attributes) {
    if (HistoryHandlerCreator* handler = Current()) handler->SetContextAttributes(attributes);
}

}  // namespace ovra::history
