#include "base/config/config.h"

#include <gtest/gtest.h>

#include "base/text/destringify.h"

namespace ovra {
namespace {

TEST(ConfigTest, GetBoolReadsTheStoredTextOrGivesTheDefault) {
    Config& config = Config::Instance();
    EXPECT_EQ(&config, &Config::Instance());
    EXPECT_FALSE(config.GetBool(L"config_test.absent", false));
    EXPECT_TRUE(config.GetBool(L"config_test.absent", true));

    struct Case {
        const wchar_t* text;
        bool value;
    };
    const Case cases[] = {
        {L"true", true}, {L"1", true}, {L"T", true}, {L"false", false}, {L"0", false}};
    for (const Case& c : cases) {
        config.Set(L"config_test.flag", c.text);
        EXPECT_EQ(config.GetBool(L"config_test.flag", !c.value), c.value)
            << "case " << (&c - cases);
    }
    config.Set(L"config_test.flag", L"maybe");
    EXPECT_THROW(config.GetBool(L"config_test.flag", true), DeStringifyError);
}

}  // namespace
}  // namespace ovra
