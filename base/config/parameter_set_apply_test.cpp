/*
 * Tests the path from a parameter set to the installed snapshot, mostly through the process-wide
 * store: merging, masking in log records, callbacks, the database mode and fingerprints.
 * LogCapture collects the records each test compares. Where a test needs an erased entry or a
 * setter that fails, it calls the copy, merge, swap and report functions directly instead of going
 * through ReloadConfig.
 */
#include "base/config/parameter_set_apply.h"

#include <gtest/gtest.h>

#include "base/config/config_loader.h"
#include "base/config/config_test_support.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using testing::LogCapture;

// The store is shared by the whole process, so it is reset on both sides of each test; otherwise
// parameters of one test would show up as earlier values in the next.
class ApplyTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetStore(); }
    void TearDown() override { testing::ResetStore(); }

    // Applies without expansion, as a reload does.
    static void Apply(const ParameterSet& set, bool replace = true) { ReloadConfig(set, replace); }

    Config& config = Config::Instance();
};

TEST_F(ApplyTest, TheFirstSetIsInstalledWithoutChangeRecords) {
    testing::SetLogLevel(L"отладочный");
    // Empties the store again after the level was set, so that the set below counts as a first
    // load: the callback runs, but no change is logged.
    testing::ResetStore();  // the level stays until the store changes it again
    LogCapture capture;
    std::set<std::wstring> changed;
    // The empty key set asks for every changed name.
    config.AddCallBack(L"test.apply", {}, [&](const std::set<std::wstring>& c) { changed = c; });
    Apply({{L"a", {L"1", CloudUntyped}}, {L"b", {L"2", CloudUntyped}}});
    // The callback writes to a local variable, so it must be gone before the test returns.
    config.DelCallBack(L"test.apply");
    EXPECT_EQ(changed, (std::set<std::wstring>{L"a", L"b"}));
    EXPECT_FALSE(capture.Contains(L"is changed"));
}

// Goes through copy, swap and report by hand, because the records for an erased parameter and a
// change of kind need a map edited directly.
TEST_F(ApplyTest, ChangesAreLoggedWithSecretsHidden) {
    testing::SetLogLevel(L"отладочный");
    Apply({{L"a", {L"1", CloudUntyped}},
           {L"gone", {L"x", CloudUntyped}},
           {L"db.Пароль", {L"old", CloudUntyped}},
           {L"users", {L"{}", CloudPasswordMap}},
           {L"clusters.db", {L"[]", CloudCluster}}});
    LogCapture capture;
    ParameterMap next;
    Config::Impl& impl = *config.GetImpl();
    auto copy = CopyCurrentParameters(impl);
    // Touches the private copy only; the store still holds "gone", which is how the report finds
    // it missing from the later snapshot.
    copy->erase(L"gone");
    SetParameterInMap(*copy, L"a", L"1", CloudText, true);  // the kind alone changes
    // The kind is CloudUntyped here, yet the value is expected to be hidden, unlike that of "a".
    SetParameterInMap(*copy, L"db.Пароль", L"new", CloudUntyped, true);
    // In structured values only the secret is to be masked: the user name and the JSON around it
    // stay readable.
    SetParameterInMap(*copy, L"users", L"{\"admin\":\"s3cret\"}", CloudPasswordMap, true);
    SetParameterInMap(*copy, L"clusters.db", L"[{\"master\":\"m\",\"password\":\"s3cret\"}]",
                      CloudCluster, true);
    ReportConfigUpdate(UpdateConfigParams(impl, copy, false));
    std::vector<std::pair<int, std::wstring>> records;
    for (const auto& r : capture.Records()) records.emplace_back(r.level, r.message);
    // The records come in name order, since the changed names are held in a std::set, and not in
    // the order of the edits above.
    EXPECT_EQ(records,
              (std::vector<std::pair<int, std::wstring>>{
                  {3, L"The parameter value \"a\" is changed, new value is \"1\""},
                  {3,
                   L"The parameter value \"clusters.db\" is changed, new value is "
                   L"\"[{\"master\":\"m\",\"password\":\"***\"}]\""},
                  {3, L"The parameter value \"db.Пароль\" is changed, new value is \"***\""},
                  {1, L"The parameter value \"gone\" is cleared"},
                  {3,
                   L"The parameter value \"users\" is changed, new value is "
                   L"\"{\"admin\":\"***\"}\""}}));
}

// Two of the three values cannot be parsed as their kinds. Each should be logged and skipped
// without holding up "m", whose value is good.
TEST_F(ApplyTest, AValueThatDoesNotFitItsKindIsLeftOut) {
    Apply({{L"n", {L"1", CloudNumber}}});
    LogCapture capture;
    Apply({{L"n", {L"x", CloudNumber}},
           {L"m", {L"2", CloudNumber}},
           {L"Пароль", {L"s3cret", CloudBool}}});
    // SetParameterInMap builds the new parameter before it replaces the old one, so the failure
    // leaves "1" untouched.
    EXPECT_EQ(config.Get(L"n"), L"1") << "the old value stays";
    EXPECT_EQ(config.Get<long>(L"m", 0L), 2);
    EXPECT_FALSE(config.IsSet(L"Пароль"));
    std::vector<std::wstring> merges;
    for (const auto& message : capture.Messages(log::Error))
        if (message.rfind(L"Не удалось разобрать", 0) == 0) merges.push_back(message);
    EXPECT_EQ(merges, (std::vector<std::wstring>{
                          L"Не удалось разобрать значение параметра конфигурации \"n\", равное "
                          L"\"x\" со следующим сообщением об ошибке: Не удалось распознать "
                          L"значение",
                          L"Не удалось разобрать значение параметра конфигурации \"Пароль\", "
                          L"равное \"***\" со следующим сообщением об ошибке: Не удалось "
                          L"распознать значение"}));
    // Searches all captured records, not just those of the merge, for the plain value.
    EXPECT_FALSE(capture.Contains(L"s3cret"));
}

TEST_F(ApplyTest, MergeWithAndWithoutReplace) {
    Apply({{L"a", {L"1", CloudUntyped}}});
    // Without `replace` the existing "a" keeps "1", while the new name "b" is still added.
    Apply({{L"a", {L"2", CloudUntyped}}, {L"b", {L"2", CloudUntyped}}}, false);
    EXPECT_EQ(config.Get(L"a"), L"1");
    EXPECT_EQ(config.Get(L"b"), L"2");
    Apply({{L"a", {L"3", CloudUntyped}}}, true);
    EXPECT_EQ(config.Get(L"a"), L"3");
}

TEST_F(ApplyTest, AMergeThatStopsPartWayReportsIt) {
    // A failure that is not about the value (here: memory) stops the merge, which then must
    // not count as done.
    LogCapture capture;
    ParameterMap map;
    ParameterSet set{
        {L"a", {L"1", CloudUntyped}}, {L"b", {L"2", CloudUntyped}}, {L"c", {L"3", CloudUntyped}}};
    // Entries are merged in name order: "a" goes in, "b" throws and "c" is not reached, which
    // leaves one entry in the map. std::bad_alloc is no ovra::Exception, so it ends in the handler
    // that stops the merge.
    const bool merged = detail::MergeParameterSetWith(
        map, set, true,
        [](ParameterMap& m, const std::wstring& name, const std::wstring& text,
           CloudConfigType type, bool replace) {
            if (name == L"b") throw std::bad_alloc();
            SetParameterInMap(m, name, text, type, replace);
        });
    EXPECT_FALSE(merged);
    EXPECT_EQ(map.size(), 1u) << "the entries after the failure are not merged";
    EXPECT_EQ(capture.Messages(log::Error),
              std::vector<std::wstring>{L"Вызвано исключение при обновлении объекта \"Config\"."});

    // A value error alone is no stop: the merge goes on.
    ParameterSet mixed{
        {L"a", {L"1", CloudUntyped}}, {L"b", {L"x", CloudRefused}}, {L"c", {L"1", CloudUntyped}}};
    ParameterMap other;
    // The CloudRefused entry fails with an ovra::Exception, so just "b" is left out and two
    // entries remain.
    EXPECT_TRUE(MergeParameterSet(other, mixed, true));
    EXPECT_EQ(other.size(), 2u);
}

// Each case gives the mode, the two expected database values and whether an error record is
// expected. The spellings "Replica" and "MASTER" check that letter case does not matter.
TEST_F(ApplyTest, ReplicaModeEmptiesTheDatabaseParameters) {
    struct Case {
        const wchar_t* mode;
        const wchar_t* database;
        const wchar_t* bases;
        bool error;
    };
    const Case cases[] = {{L"Replica", L"", L"{}", false},
                          {L"MASTER", L"db", L"{\"x\":1}", false},
                          {L"auto", L"db", L"{\"x\":1}", false},
                          {L"x", L"db", L"{\"x\":1}", true}};
    for (const Case& c : cases) {
        // Starts each mode from an empty store, so that values emptied by the replica case cannot
        // affect the next one.
        testing::ResetStore();
        LogCapture capture;
        Apply({{L"РежимМастерРеплика", {c.mode, CloudUntyped}},
               {L"БазаДанных", {L"db", CloudUntyped}},
               {L"Ядро.База данных.Базы", {L"{\"x\":1}", CloudUntyped}}});
        EXPECT_EQ(config.Get(L"БазаДанных"), c.database) << c.mode;
        EXPECT_EQ(config.Get(L"Ядро.База данных.Базы"), c.bases) << c.mode;
        // Comparing with the flag also checks that the accepted modes do not write this record.
        EXPECT_EQ(capture.Contains(L"Передан неподдерживаемый режим работы с базой данных "
                                   L"мастер/реплика: x. Будет использоваться режим \"auto\""),
                  c.error);
    }
    testing::ResetStore();
    Apply({{L"РежимМастерРеплика", {L"replica", CloudUntyped}}});
    EXPECT_FALSE(config.IsSet(L"БазаДанных")) << "missing parameters are not created";
}

// The fingerprint covers names and texts, but neither kinds nor the two service parameters. A map
// with nothing else keeps the empty starting value, as no hash is ever taken.
TEST_F(ApplyTest, Fingerprints) {
    EXPECT_EQ(ComputeConfigFingerprint(ParameterMap()), L"");
    ParameterMap service;
    SetParameterInMap(service, L"__овра__актуальность_конфигурации", L"2024-01-01", CloudText,
                      true);
    SetParameterInMap(service, L"__овра__последний_изменивший", L"me", CloudText, true);
    EXPECT_EQ(ComputeConfigFingerprint(service), L"");

    ParameterMap one;
    SetParameterInMap(one, L"a", L"1", CloudText, true);
    const std::wstring fingerprint = ComputeConfigFingerprint(one);
    EXPECT_EQ(fingerprint.size(), 32u);
    SetParameterInMap(one, L"a", L"1", CloudNumber, true);
    EXPECT_EQ(ComputeConfigFingerprint(one), fingerprint) << "names and texts only";
    SetParameterInMap(one, L"a", L"2", CloudNumber, true);
    EXPECT_NE(ComputeConfigFingerprint(one), fingerprint);

    // The second name begins like the two service names but is not one of them, so its text must
    // count.
    Apply({{L"a", {L"1", CloudUntyped}}, {L"__овра__рассинхронизация", {L"1", CloudUntyped}}});
    // Differs from the store in kinds and in an extra last-changer entry, both of which the
    // fingerprint ignores, so it has to compare equal.
    ParameterSet same{{L"a", {L"1", CloudText}},
                      {L"__овра__рассинхронизация", {L"1", CloudText}},
                      {L"__овра__последний_изменивший", {L"someone", CloudText}}};
    EXPECT_TRUE(IsSameConfig(same));
    std::get<0>(same[L"__овра__рассинхронизация"]) = L"2";
    EXPECT_FALSE(IsSameConfig(same));
}

}  // namespace
}  // namespace ovra
