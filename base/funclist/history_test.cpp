#include "base/funclist/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovra {
namespace {

using history::HistoryHandlerCreator;

struct Received {
    std::wstring first;
    boost::optional<std::wstring> second;
    boost::optional<std::wstring> third;
    bool nothing;
    bool record;
    int policy;
};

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
    RecordingHandler::received.clear();
    history::HistoryMsg(L"dropped", L"", L"");  // the library's handler does nothing
    {
        Factory::TemplateItem<HistoryHandlerCreator, RecordingHandler> item(
            history::HistoryHandlerFactory());
        history::HistoryMsg(L"login", L"", L"");
        history::HistoryMsg(L"logout", L"user", L"ok", static_cast<PublicationPolicy>(7));
    }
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
    EXPECT_EQ(logout.second.value_or(L"-"), L"user");
    EXPECT_EQ(logout.third.value_or(L"-"), L"ok");
    EXPECT_EQ(logout.policy, 7);
}

}  // namespace
}  // namespace ovra
