/*
 * Checks the typed reads of the process-wide store and the handles made from them. Parameters are
 * put in as text with a kind, then read back as values, as defaults with a warning, or as errors
 * whose exact text is compared. The handle tests change the store between reads and compare
 * addresses as well as values, because a handle promises that delivered references stay valid. The
 * fixture empties the store around each of its tests, since the store is shared by the whole
 * process.
 */
#include <gtest/gtest.h>

#include <boost/optional/optional.hpp>
#include <climits>
#include <cmath>

#include "base/config/config.h"
#include "base/config/config_test_support.h"
#include "base/config/tracker.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using testing::LogCapture;

class TypedReadTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetStore(); }
    void TearDown() override { testing::ResetStore(); }

    // Adds or replaces one parameter and leaves the others, so several calls in a row build up a
    // configuration.
    static void Put(const std::wstring& name, const std::wstring& text,
                    CloudConfigType type = CloudUntyped) {
        ParameterSet set{{name, {text, type}}};
        FillConfig(set, true);
    }

    // Returns the message so that a test compares the whole text; a read that does not throw gives
    // "(no error)" and fails that comparison. Exceptions not derived from Exception pass through
    // to the test framework.
    template <class F>
    static std::wstring ErrorOf(F&& read) {
        try {
            read();
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorCode(), -1);
            return e.ErrorMessage();
        }
        return L"(no error)";
    }

    // Must match WarnMismatch character by character, including the blank at either end. The
    // caller passes the value as shown in the log, thus already masked.
    static std::wstring Mismatch(const std::wstring& name, const std::wstring& shown) {
        return L" Запрашиваемый тип параметра(" + name + L") не соответствует исходному(" + shown +
               L"), возвращено значение по умолчанию ";
    }

    Config& config = Config::Instance();
};

TEST_F(TypedReadTest, ValuesOfEveryType) {
    Put(L"b", L"Да");
    Put(L"n", L"-42");
    Put(L"d", L"2.5");
    Put(L"t", L"10:20:30");
    Put(L"day", L"2024-02-29");
    Put(L"moment", L"2024-02-29 10:20:30");
    Put(L"table", L"{\"a\":1}", CloudHashTable);
    Put(L"texts", L"[\"a\",null]");
    Put(L"longs", L"[1,null]");
    Put(L"clusters.db", L"[{\"master\":\"m\"}]", CloudCluster);
    EXPECT_TRUE(config.Get<bool>(L"b", false));
    EXPECT_TRUE(config.GetBool(L"b", false));
    EXPECT_EQ(config.Get<int>(L"n", 0), -42);
    EXPECT_EQ(config.Get<long>(L"n", 0L), -42);
    EXPECT_EQ(config.Get<double>(L"d", 0.0), 2.5);
    // "-42" has no "." and is still delivered as a double, so a whole number serves integer and
    // floating reads alike.
    EXPECT_EQ(config.Get<double>(L"n", 0.0), -42.0);
    EXPECT_EQ(config.Get<Time>(L"t", Time()).Minute(), 20);
    EXPECT_EQ(config.Get<Date>(L"day", Date()), Date(2024, 2, 29));
    EXPECT_EQ(config.Get<DateTime>(L"moment", DateTime()), DateTime(2024, 2, 29, 10, 20, 30));
    EXPECT_EQ(config.Get<HashTable>(L"table", HashTable()).Size(), 1u);
    EXPECT_EQ(config.Get<AnyValue>(L"table", AnyValue()).GetType(), AnyValue::Object);
    EXPECT_TRUE(config.Get<OptArray<std::wstring>>(L"texts", {}) ==
                (OptArray<std::wstring>{std::wstring(L"a"), boost::none}));
    EXPECT_TRUE(config.Get<OptArray<long>>(L"longs", {}) == (OptArray<long>{1L, boost::none}));
    // The short name and the prefixed one reach the same parameter: the prefix is not put in front
    // twice.
    EXPECT_EQ(config.Get<ClusterEndpoint>(L"db", ClusterEndpoint()).Nodes().size(), 1u);
    EXPECT_EQ(config.Get<ClusterEndpoint>(L"clusters.db", ClusterEndpoint()).Nodes().size(), 1u);
    EXPECT_EQ(config.Get<std::wstring>(L"n", L""), L"-42");
    EXPECT_EQ(config.GetOrThrow(L"n"), L"-42");
    EXPECT_EQ(config.GetOrThrow<long>(L"n"), -42);
    EXPECT_EQ(*config.TryGet<int>(L"n"), -42);
    EXPECT_FALSE(config.TryGet<int>(L"absent").has_value());
    EXPECT_EQ(config.Get<int>(L"absent", 7), 7);
}

TEST_F(TypedReadTest, AMismatchWarnsAndGivesTheDefault) {
    // "yes" is not one of the accepted words for a bool, which makes this parameter a mismatch for
    // each bool read below.
    Put(L"flag", L"yes");
    Put(L"db.Пароль", L"s3cret");
    Put(L"users", L"{\"admin\":\"pw\"}", CloudPasswordMap);
    LogCapture capture;
    EXPECT_TRUE(config.Get<bool>(L"flag", true));
    EXPECT_FALSE(config.TryGet<bool>(L"flag").has_value());
    EXPECT_EQ(config.Get<long>(L"db.Пароль", 5L), 5);
    EXPECT_EQ(config.Get<long>(L"users", 5L), 5);
    // Get and TryGet warn alike, hence two lines for "flag". In the last line only the password is
    // masked, and the user name stays readable.
    EXPECT_EQ(capture.Messages(log::Warning),
              (std::vector<std::wstring>{Mismatch(L"flag", L"yes"), Mismatch(L"flag", L"yes"),
                                         Mismatch(L"db.Пароль", L"***"),
                                         Mismatch(L"users", L"{\"admin\":\"***\"}")}));
    EXPECT_EQ(ErrorOf([&] { config.GetOrThrow<bool>(L"flag"); }),
              L"Параметр \"flag\" не соответствует запрашиваемому типу данных");
    EXPECT_EQ(ErrorOf([&] { config.GetOrThrow<bool>(L"absent"); }),
              L"Не задан параметр \"absent\"");
    // The handle is never made: GetValueOrThrow reads the value first and lets that error out.
    EXPECT_EQ(ErrorOf([&] { config.GetValueOrThrow<bool>(L"absent"); }),
              L"Не задан параметр \"absent\"");
}

TEST_F(TypedReadTest, ClusterMessagesNameThePrefixedKey) {
    Put(L"clusters.db", L"[{\"master\":\"m\"}]", CloudCluster);
    Put(L"clusters.broken", L"\"x\"", CloudText);
    Put(L"clusters.blank", L"[{\"slaves\":[\" \"]}]", CloudText);
    LogCapture capture;
    // The kind is text and the content a JSON string, which is no cluster description: a plain
    // mismatch, so the default comes back with a warning.
    EXPECT_TRUE(config.Get<ClusterEndpoint>(L"broken", ClusterEndpoint()).Nodes().empty());
    EXPECT_EQ(capture.Messages(log::Warning),
              std::vector<std::wstring>{Mismatch(L"clusters.broken", L"\"x\"")});
    EXPECT_EQ(ErrorOf([&] { config.GetOrThrow<ClusterEndpoint>(L"absent"); }),
              L"Не задан параметр \"clusters.absent\"");
    // The list of slaves holds only a blank, which counts as no slave. The conversion throws
    // instead of giving nothing, so the default is not used and Get adds the key to the message.
    EXPECT_EQ(ErrorOf([&] { config.Get<ClusterEndpoint>(L"blank", ClusterEndpoint()); }),
              L"Ошибка при чтении параметра \"clusters.blank\": Cluster node master URI is empty "
              L"and there are no slaves");
    // GetOrThrow lets the conversion's own error pass.
    EXPECT_EQ(ErrorOf([&] { config.GetOrThrow<ClusterEndpoint>(L"blank"); }),
              L"Cluster node master URI is empty and there are no slaves");

    std::unique_ptr<Tracker> tracker = config.AddTracker();
    config.Get<ClusterEndpoint>(L"db", ClusterEndpoint());
    // The tracker holds the name as the caller gave it, not the key "clusters.db" that was looked
    // up.
    EXPECT_EQ(tracker->Get(), std::set<std::wstring>{L"db"});
}

TEST_F(TypedReadTest, IntValuesBeyond32BitsAreErrors) {
    Put(L"big", L"3000000000");
    const std::wstring error =
        L"Значение 3000000000 параметра \"big\" выходит за пределы допустимых значений!";
    EXPECT_EQ(ErrorOf([&] { config.Get<int>(L"big", 1); }), error);
    EXPECT_EQ(ErrorOf([&] { config.TryGet<int>(L"big"); }), error);
    EXPECT_EQ(ErrorOf([&] { config.GetOrThrow<int>(L"big"); }), error);
    // The error comes while the handle is being made, so no handle with an unusable first value
    // exists.
    EXPECT_EQ(ErrorOf([&] { config.GetValue<int>(L"big", 1); }), error);
    EXPECT_EQ(config.Get<long>(L"big", 1L), 3000000000L);
}

TEST_F(TypedReadTest, AHandleFollowsTheStore) {
    const Value<int> holder = config.GetValue<int>(L"h", 20);
    const int& before = *holder;
    // "h" is not set yet, so the first entry of the handle is its default, 20.
    EXPECT_EQ(before, 20);
    config.Set(L"h", L"7");
    EXPECT_EQ(*holder, 7);
    EXPECT_EQ(before, 20) << "a reference taken before keeps its value";

    // Back to a value seen before: the same entry is current again.
    config.Set(L"h", L"20");
    // Equal addresses prove that the entry was reused; comparing values alone would also pass if a
    // second 20 had been added.
    EXPECT_EQ(&*holder, &before);

    // A copy follows on its own.
    const Value<int> copy = holder;
    // The copy was made while 20 was current; both handles now notice the new revision separately
    // and each reads 8 into its own list.
    config.Set(L"h", L"8");
    EXPECT_EQ(*copy, 8);
    EXPECT_EQ(*holder, 8);

    // Beyond 32 bits: one error, then the previous value until the next change.
    config.Set(L"h", L"3000000000");
    EXPECT_THROW(*holder, Exception);
    // The failed re-read had already noted the new revision, so this read does not try again and 8
    // is still current. Only the next change, to 9, brings another attempt.
    EXPECT_EQ(*holder, 8);
    config.Set(L"h", L"9");
    EXPECT_EQ(*holder, 9);
}

TEST_F(TypedReadTest, AHandleKeepsOneEntryPerDistinctValue) {
    const Value<int> number = config.GetValue<int>(L"n", 1);
    const int* first = &*number;
    // Raises the revision without touching "n": the handle re-reads, gets its default 1 again and
    // finds the entry it already has.
    config.Set(L"other", L"x");
    EXPECT_EQ(&*number, first) << "an unrelated change finds the equal entry";

    // NaN equals nothing, so every change of the revision keeps one more entry; the
    // references delivered before stay valid.
    Put(L"d", L"nan.", CloudNumber);
    const Value<double> real = config.GetValue<double>(L"d", 0.0);
    const double* seen = &*real;
    EXPECT_TRUE(std::isnan(*seen));
    config.Set(L"other", L"y");
    const double* next = &*real;
    // The re-read gave NaN again, found no equal entry and put a new one in front, while the old
    // one stayed in place for `seen`.
    EXPECT_NE(next, seen);
    EXPECT_TRUE(std::isnan(*seen));
    EXPECT_TRUE(std::isnan(*next));

    // A clone starts with the current value only, at the same revision.
    const Value<int> clone = number;
    // The clone has a list of its own, so the values agree and the addresses differ.
    EXPECT_NE(&*clone, &*number);
    EXPECT_EQ(*clone, 1);
}

TEST_F(TypedReadTest, HandlesOfOtherStoresFollowTheProcessWideOne) {
    Config local;
    const Value<std::wstring> holder = local.GetStringValue(L"s");
    EXPECT_EQ(*holder, L"");
    // Set on the process-wide store, not on `local`: the handle re-reads there, although `local`
    // made it.
    config.Set(L"s", L"global");
    EXPECT_EQ(*holder, L"global");
}

TEST_F(TypedReadTest, AHandleOrThrowFallsBackToTheEmptyValueLater) {
    Put(L"day", L"2024-01-02");
    const Value<Date> holder = config.GetValueOrThrow<Date>(L"day");
    EXPECT_EQ(*holder, Date(2024, 1, 2));
    ParameterSet none;
    config.Set(L"other", L"x");
    testing::ResetStore();
    // The handle was made without a default, so its fallback is Date(); a parameter that vanishes
    // later does not make the read throw.
    EXPECT_EQ(*holder, Date()) << "not-a-date once the parameter is gone";
}

// A sink that reads the configuration while a record is written, as logging sinks do.
class ReadingSink : public log::FilteredSink {
public:
    // Both overloads read, so the test does not depend on whether the pipeline copies or moves the
    // record.
    void Send(const log::LogRecord&) override { Read(); }
    void Send(log::LogRecord&&) override { Read(); }
    int reads = 0;

private:
    void Read() {
        ++reads;
        Config::Instance().Get<bool>(L"flag", false);
    }
};

// Without the flag in WarnMismatch the sink's read would warn, the warning would reach the sink,
// and so on without end. With it the inner read still returns its default, and the sink is entered
// once.
TEST_F(TypedReadTest, AMismatchMetWhileWarningWritesNothingMore) {
    Put(L"flag", L"yes");
    auto sink = std::make_unique<ReadingSink>();
    ReadingSink* reading = sink.get();
    auto scope = log::Logger::Instance().SetThreadPipelineScoped(log::Pipeline(std::move(sink)),
                                                                 log::ThreadPipelineFilter());
    EXPECT_FALSE(config.Get<bool>(L"flag", false));
    EXPECT_EQ(reading->reads, 1) << "the warning read the flag again and wrote no second warning";
}

}  // namespace
}  // namespace ovra
