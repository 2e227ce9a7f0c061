/*
 * Exercises the history functions through handlers that the tests register for a limited scope.
 * Each handler stores what it receives in static vectors, which the test reads afterwards. A
 * message sent outside the scope of the registration goes to the library's default handler and
 * must leave no trace, which is how the tests see when a handler becomes current and when it stops
 * being so. The handlers also change what they are given, to show which arguments are copies and
 * which are the caller's own objects.
 */
#include "base/funclist/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/records/record.h"
#include "base/recordset/record_set.h"

namespace ovra {
namespace {

using history::HistoryHandlerCreator;

// What one call of Handle delivered. The value and the attributes are reduced to flags: whether
// the value was NoneType, and whether the record pointer was non-null.
struct Received {
    std::wstring first;
    boost::optional<std::wstring> second;
    boost::optional<std::wstring> third;
    bool nothing;
    bool record;
    int policy;
};

// The test gives the factory only this type and never holds an instance, so the results go to a
// static vector that it can reach by name.
class RecordingHandler : public HistoryHandlerCreator {
public:
    void Handle(const std::wstring& first, const boost::optional<std::wstring>& second,
                const boost::optional<std::wstring>& third, const history::MessageValue& value,
                std::shared_ptr<const Record> attributes, PublicationPolicy policy) override {
        received.push_back({first, second, third, std::holds_alternative<history::NoneType>(value),
                            attributes != nullptr, static_cast<int>(policy)});
    }
    static std::vector<Received> received;
};
std::vector<Received> RecordingHandler::received;

TEST(HistoryMessages, ReachTheNewestHandlerUntilItGoes) {
    // The vector outlives a single run of the test, so entries from an earlier run must go first.
    RecordingHandler::received.clear();
    history::HistoryMsg(L"dropped", L"", L"");  // the library's handler does nothing
    {
        // The registration lasts as long as this object; the inner block sets its end.
        Factory::TemplateItem<HistoryHandlerCreator, RecordingHandler> item(
            history::HistoryHandlerFactory());
        history::HistoryMsg(L"login", L"", L"");
        history::HistoryMsg(L"logout", L"user", L"ok", static_cast<PublicationPolicy>(7));
    }
    // The item is gone and the default handler is current again, so the count below stays at two.
    history::HistoryMsg(L"dropped again", L"a", L"b");
    ASSERT_EQ(RecordingHandler::received.size(), 2u);
    const Received& login = RecordingHandler::received[0];
    EXPECT_EQ(login.first, L"login");
    // Empty texts still arrive as present values.
    EXPECT_TRUE(login.second && login.second->empty());
    EXPECT_TRUE(login.third && login.third->empty());
    EXPECT_TRUE(login.nothing);
    EXPECT_FALSE(login.record);
    EXPECT_EQ(login.policy, 0);
    const Received& logout = RecordingHandler::received[1];
    // The fallback text tells a missing value from the expected one without dereferencing an empty
    // optional.
    EXPECT_EQ(logout.second.value_or(L"-"), L"user");
    EXPECT_EQ(logout.third.value_or(L"-"), L"ok");
    EXPECT_EQ(logout.policy, 7);
}

// Keeps the records it is given and changes them, as a handler may.
class AttributeHandler : public HistoryHandlerCreator {
public:
    void Handle(const std::wstring& first, const boost::optional<std::wstring>&,
                const boost::optional<std::wstring>&, const history::MessageValue& value,
                std::shared_ptr<const Record> attributes, PublicationPolicy policy) override {
        EXPECT_TRUE(std::holds_alternative<history::NoneType>(value)) << first.c_str();
        messages.push_back({first, attributes, static_cast<int>(policy)});
        // Casting const away is defined here because HistoryMsg creates the record as a non-const
        // Record.
        if (attributes) const_cast<Record&>(*attributes)[L"user"].Set(StringView(L"changed"));
    }
    // The reference is to the caller's record, so a copy is stored for the later comparison.
    void SetContextAttributes(const Record& attributes) override { context.push_back(attributes); }

    struct Message {
        std::wstring first;
        std::shared_ptr<const Record> attributes;
        int policy;
    };
    static std::vector<Message> messages;
    static std::vector<Record> context;
};
std::vector<AttributeHandler::Message> AttributeHandler::messages;
std::vector<Record> AttributeHandler::context;

TEST(HistoryMessages, RecordsOfAttributesArriveAsCopies) {
    AttributeHandler::messages.clear();
    AttributeHandler::context.clear();
    Record attributes;
    attributes.AddString(L"user", L"admin");
    // Stays registered to the end of the test, so both messages and the context call reach it.
    Factory::TemplateItem<HistoryHandlerCreator, AttributeHandler> item(
        history::HistoryHandlerFactory());
    history::HistoryMsg(L"login", L"a", L"b", attributes);
    history::HistoryMsg(L"logout", L"a", L"b", attributes, static_cast<PublicationPolicy>(3));
    history::SetContextAttributes(attributes);

    ASSERT_EQ(AttributeHandler::messages.size(), 2u);
    struct Case {
        std::wstring first;
        int policy;
    };
    // The first message names no policy and must arrive with 0, the second passes 3 explicitly.
    const Case cases[] = {{L"login", 0}, {L"logout", 3}};
    for (std::size_t i = 0; i < 2; ++i) {
        const AttributeHandler::Message& message = AttributeHandler::messages[i];
        EXPECT_EQ(message.first, cases[i].first);
        EXPECT_EQ(message.policy, cases[i].policy);
        ASSERT_NE(message.attributes, nullptr);
        EXPECT_NE(message.attributes.get(), &attributes);
        EXPECT_EQ((*message.attributes)[L"user"].ToString(), L"changed");
    }
    // The handler wrote "changed" into both records it received; the caller's still reads "admin",
    // so neither shared its data.
    EXPECT_EQ(attributes[L"user"].ToString(), L"admin");
    ASSERT_EQ(AttributeHandler::context.size(), 1u);
    EXPECT_TRUE(AttributeHandler::context[0] == attributes);
}

// Keeps the sets it is given and adds a row to each, as a handler may.
class SetHandler : public HistoryHandlerCreator {
public:
    void HandleSet(RecordSet& entries, PublicationPolicy policy) override {
        // The address is kept only to be compared with the caller's set, never to be followed.
        sets.push_back({&entries, static_cast<int>(policy)});
        entries.AddRow();
    }
    struct Call {
        RecordSet* entries;
        int policy;
    };
    static std::vector<Call> sets;
};
std::vector<SetHandler::Call> SetHandler::sets;

TEST(HistoryMessages, SetsReachTheHandlerWithTheirPolicy) {
    SetHandler::sets.clear();
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"event"), ftSTRING, 0);
    RecordSet entries(format);
    history::HistoryMsgSet(entries);  // the library's handler does nothing
    EXPECT_EQ(entries.Size(), 0u);
    {
        Factory::TemplateItem<HistoryHandlerCreator, SetHandler> item(
            history::HistoryHandlerFactory());
        history::HistoryMsgSet(entries);
        history::HistoryMsgSet(entries, static_cast<PublicationPolicy>(5));
    }
    // Sent after the item is gone, so it adds neither a call nor a row.
    history::HistoryMsgSet(entries);
    ASSERT_EQ(SetHandler::sets.size(), 2u);
    const int policies[] = {0, 5};
    for (std::size_t i = 0; i < 2; ++i) {
        // The handler works on the caller's own set, not a copy.
        EXPECT_EQ(SetHandler::sets[i].entries, &entries);
        EXPECT_EQ(SetHandler::sets[i].policy, policies[i]);
    }
    // Two handled calls added one row each; the calls before and after the block added none.
    EXPECT_EQ(entries.Size(), 2u);
}

}  // namespace
}  // namespace ovra
