/*
 * Checks how changes of the configuration reach their followers: named callbacks, reloaders that
 * subscribe again after each read, and the trackers that tell them which names were read. It also
 * covers the typed per-context data bus. The later tests race a change against the end of a
 * reloader, with atomics and polling to hold each thread at a chosen point. Cases that could hang
 * or abort run in a separate process under a time limit. Some tests use the process-wide store
 * without emptying it, so they have key names of their own and write values that differ from the
 * previous ones.
 */
#include "base/config/configure_reloader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/config/config.h"
#include "base/config/config_test_support.h"
#include "base/config/service_data_bus.h"
#include "base/config/tracker.h"
#include "base/log/logger.h"
#include "base/log/test_sinks.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using testing::LogCapture;
using Names = std::set<std::wstring>;

class ChangeCallbackTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetStore(); }
    // The callbacks capture local variables of the test, so they must be gone before the store is
    // reset: a reset that counts as a change would call into dead variables.
    void TearDown() override {
        for (const auto& name : registered_) config.DelCallBack(name);
        testing::ResetStore();
    }

    // Notes the name for TearDown, so a test that fails halfway leaves no callback behind.
    // Removing a name twice, or one already removed by the test, is expected to do no harm.
    void Add(const std::wstring& name, const Names& keys, ConfigChangeCallback function) {
        registered_.push_back(name);
        config.AddCallBack(name, keys, std::move(function));
    }

    // Puts all values in as one update, so a callback that follows several of them is called once
    // with all the changed names.
    static void Apply(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values) {
        ParameterSet set;
        for (const auto& [name, value] : values) set[name] = {value, CloudUntyped};
        FillConfig(set, true);
    }

    Config& config = Config::Instance();
    std::vector<std::wstring> registered_;
};

TEST_F(ChangeCallbackTest, CallbacksGetTheChangedNamesTheyFollow) {
    std::vector<std::pair<std::wstring, Names>> calls;
    auto recorder = [&calls](const wchar_t* who) {
        return [&calls, who](const Names& changed) { calls.emplace_back(who, changed); };
    };
    // Applied before the callbacks are added, so this first update is not among the recorded
    // calls.
    Apply({{L"A", L"1"}, {L"B", L"1"}, {L"C", L"1"}});
    Add(L"test.z.all", {}, recorder(L"all"));
    Add(L"test.a.ab", {L"A", L"B"}, recorder(L"ab"));
    Apply({{L"B", L"2"}, {L"C", L"2"}});
    // The order is that of the callback names, not of registration: "test.a.ab" runs first
    // although it was added last. It follows A and B and is told only of B, the one that changed;
    // an empty key set means all names.
    EXPECT_EQ(calls, (std::vector<std::pair<std::wstring, Names>>{{L"ab", {L"B"}},
                                                                  {L"all", {L"B", L"C"}}}));
    calls.clear();
    Apply({{L"C", L"3"}});
    // "test.a.ab" is not called at all when none of its keys changed; it does not get an empty
    // set.
    EXPECT_EQ(calls, (std::vector<std::pair<std::wstring, Names>>{{L"all", {L"C"}}}));
}

TEST_F(ChangeCallbackTest, ANameRegisteredAgainReplacesTheCallback) {
    int first = 0, second = 0;
    Add(L"test.same", {}, [&](const Names&) { ++first; });
    Add(L"test.same", {}, [&](const Names&) { ++second; });
    // An empty function neither replaces nor removes the callback already held under the name, as
    // the count of `second` shows.
    config.AddCallBack(L"test.same", {}, ConfigChangeCallback());  // ignored
    Apply({{L"A", L"1"}});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    config.DelCallBack(L"test.same");
    Apply({{L"A", L"2"}});
    EXPECT_EQ(second, 1);
}

TEST_F(ChangeCallbackTest, AnUpdateThatChangesNothingCallsNothing) {
    Apply({{L"A", L"1"}});
    int calls = 0;
    Add(L"test.count", {}, [&](const Names&) { ++calls; });
    const uint64_t revision = config.GetRevision();
    // Writing the same text and kind again leaves the revision alone, so handles do not re-read
    // either.
    Apply({{L"A", L"1"}});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(config.GetRevision(), revision);
    // A change of the kind alone is a change.
    ParameterSet set{{L"A", {L"1", CloudText}}};
    FillConfig(set, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(config.GetRevision(), revision + 1);
}

TEST_F(ChangeCallbackTest, AThrowingCallbackIsLoggedAndTheOthersRun) {
    bool later = false;
    // "test.1" sorts before "test.2", so the failing callback runs first and the test shows that
    // the second still gets its turn.
    Add(L"test.1", {}, [](const Names&) { throw std::runtime_error("boom"); });
    Add(L"test.2", {}, [&](const Names&) { later = true; });
    LogCapture capture;
    Apply({{L"A", L"1"}});
    EXPECT_TRUE(later);
    // The new value is in the store although a callback failed: a callback cannot undo or block a
    // change.
    EXPECT_EQ(config.Get(L"A"), L"1");
    EXPECT_EQ(
        capture.Messages(log::Error),
        std::vector<std::wstring>{L"Произошла ошибка во время применения параметров конфигурации"});
}

TEST_F(ChangeCallbackTest, CallbacksMayChangeTheConfiguration) {
    // Set is called from inside a change. This works only because callbacks run with the store's
    // lock released; following only "A" keeps the change of "B" from calling it again.
    Add(L"test.chain", {L"A"}, [this](const Names&) { config.Set(L"B", config.Get(L"A")); });
    Apply({{L"A", L"x"}});
    EXPECT_EQ(config.Get(L"B"), L"x");
}

// Follows the names it read, as reloaders do.
class Settings : public ConfigureReloader {
public:
    // The virtual call from the constructor reaches this class's own OnConfigChanged, since the
    // object under construction is already a Settings. It does the first read and the first
    // subscription, and counts as reload 1.
    Settings() { Reload({}); }
    ~Settings() override { StopReloading(); }
    void OnConfigChanged(const Names& changed) override {
        lastChanged = changed;
        ++reloads;
        // Order matters: the subscription goes first, the tracker is added before the reads it
        // must record, and Subscribe comes last with the names collected. A read made before
        // AddTracker would not be followed.
        Unsubscribe();
        auto tracker = Config::Instance().AddTracker();
        host = Config::Instance().Get(L"srv.host");
        port = Config::Instance().Get<int>(L"srv.port", 80);
        Subscribe(tracker->Get());
    }
    void Quiet() { SetQuiet(true); }

    std::wstring host;
    int port = 0;
    int reloads = 0;
    Names lastChanged;
};

TEST_F(ChangeCallbackTest, AReloaderFollowsTheParametersItRead) {
    // The tracking lines are written only when the minimal level is enabled, so the level is set
    // before the reloader is made.
    testing::SetLogLevel(L"минимальный");
    LogCapture capture;
    {
        Settings settings;
        // Neither parameter is set yet. A read that falls back to its default is tracked too, so
        // the reloader notices when the parameter first appears.
        EXPECT_EQ(settings.Keys(), (Names{L"srv.host", L"srv.port"}));
        EXPECT_TRUE(settings.IsSubscribed());
        EXPECT_EQ(capture.Messages(),
                  std::vector<std::wstring>{
                      L"#### Tracking changes of following configuration parameters:\n"
                      L"srv.host\nsrv.port\n"});
        Apply({{L"srv.port", L"8080"}, {L"other", L"1"}});
        EXPECT_EQ(settings.port, 8080);
        // "other" changed in the same update but is not followed, so it is not named.
        EXPECT_EQ(settings.lastChanged, Names{L"srv.port"});
        Apply({{L"other", L"2"}});
        // One reload from the constructor and one for the port; the change of "other" alone adds
        // none.
        EXPECT_EQ(settings.reloads, 2);

        capture.Clear();
        settings.Update({L"srv.host"});
        EXPECT_TRUE(capture.Records().empty()) << "no new key, no new subscription";
        settings.Update({L"srv.extra"});
        // One line only: subscribing again under the same id replaces the callback, so no line
        // about turning off tracking comes before it.
        EXPECT_EQ(capture.Messages().size(), 1u);

        capture.Clear();
        settings.Unsubscribe();
        EXPECT_EQ(capture.Messages(),
                  std::vector<std::wstring>{
                      L"#### Turning off tracking changes of following configuration parameters:\n"
                      L"srv.extra\nsrv.host\nsrv.port\n"});
        settings.Unsubscribe();
        EXPECT_EQ(capture.Messages().size(), 1u);
        // An empty set follows every key and has its own log text without a list of names.
        settings.Subscribe(Names{});
        EXPECT_EQ(capture.Messages().back(),
                  L"#### Tracking changes of all configurations paramteres");
        capture.Clear();
    }
    // StopReloading makes the object quiet before it unsubscribes; a subscription is active at
    // this point, so a line would otherwise be written.
    EXPECT_TRUE(capture.Records().empty()) << "the destructor unsubscribes quietly";
    Apply({{L"srv.port", L"1"}});  // no call into the destroyed object
}

TEST(TrackerTest, TrackersRecordTheReadsOfTheirContext) {
    Config& config = Config::Instance();
    auto outer = config.AddTracker();
    config.Get(L"one");
    {
        // Trackers nest: a read inside this block is recorded by both, so `outer` ends up with
        // "one" and "two".
        auto inner = config.AddTracker();
        // Asking whether a parameter is set is no read of its value and leaves no trace in a
        // tracker.
        config.IsSet(L"not recorded");
        config.Get<long>(L"two", 0L);
        // A new thread is another context, so its read reaches neither tracker.
        std::thread([&config] { config.Get(L"elsewhere"); }).join();
        EXPECT_EQ(inner->Get(), Names{L"two"});
    }
    EXPECT_EQ(outer->Get(), (Names{L"one", L"two"}));
    // Release ends the recording but keeps the names collected so far, which is why "three" is
    // missing below and the other two remain.
    outer->Release();
    config.Get(L"three");
    EXPECT_EQ(outer->Get(), (Names{L"one", L"two"}));
}

TEST(TrackerTest, ATrackerOutlivingItsContextIsLeftAlone) {
    std::unique_ptr<Tracker> tracker;
    std::thread([&tracker] {
        tracker = Config::Instance().AddTracker();
        Config::Instance().Get(L"read");
    }).join();
    // The collected names belong to the tracker object, so they can still be read after the thread
    // has ended.
    EXPECT_EQ(tracker->Get(), Names{L"read"});
    tracker.reset();  // its stack died with the thread
}

TEST(ServiceDataBusTest, TypedEntriesPerContext) {
    using Bus = ServiceDataBus<BL, true>;
    Bus& bus = Bus::Instance();
    bus.Clear();
    bus.Set(L"ovra3.rights.session.admin", true);
    bus.Set(L"ovra3.rights.session.user", std::wstring(L"me"));
    bus.Set(L"other", 5);
    ASSERT_NE(bus.Find<bool>(L"ovra3.rights.session.admin"), nullptr);
    EXPECT_TRUE(*bus.Find<bool>(L"ovra3.rights.session.admin"));
    // An absent name gives a null pointer, while a present entry of another type throws: a caller
    // must be ready for both.
    EXPECT_EQ(bus.Find<int>(L"absent"), nullptr);
    try {
        bus.Find<int>(L"ovra3.rights.session.admin");
        ADD_FAILURE() << "read as another type";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Ошибка приведения типов!");
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    // The entries belong to the context that set them, so the same Instance() looks empty from a
    // new thread.
    std::thread([] { EXPECT_EQ(Bus::Instance().Size(), 0u); }).join();
    bus.Erase(std::wstring(L"absent"));
    // Erase takes an exact name or a pattern. The pattern removes both rights entries and leaves
    // "other", hence the size of 1.
    bus.Erase(RegExp(L"ovra3\\.rights\\.session\\..*"));
    EXPECT_EQ(bus.Size(), 1u);
    EXPECT_EQ(*bus.Find<int>(L"other"), 5);
    bus.Clear();
    bus.Clear();
    EXPECT_EQ(bus.Size(), 0u);
}

// Keeps its subscription during a call and records what it is told, so the tests see each call and
// its names.
class CountingReloader : public ConfigureReloader {
public:
    ~CountingReloader() override { StopReloading(); }
    void OnConfigChanged(const std::set<std::wstring>& changed) override {
        calls.push_back(changed);
    }
    std::vector<std::set<std::wstring>> calls;
};

TEST(ConfigTest, GetReadsTheTextOrGivesTheDefault) {
    Config& config = Config::Instance();
    EXPECT_EQ(config.Get(L"reloader_test.absent", L"fallback"), L"fallback");
    config.Set(L"reloader_test.present", L"");
    // A parameter that is set to an empty text counts as set: the default is for absent names
    // only.
    EXPECT_EQ(config.Get(L"reloader_test.present", L"fallback"), L"");
}

TEST(ConfigureReloaderTest, ReloadsOnChangesOfTheFollowedKeysOnly) {
    Config& config = Config::Instance();
    CountingReloader reloader;
    EXPECT_FALSE(reloader.IsSubscribed());
    reloader.Subscribe({L"reloader_test.a", L"reloader_test.b"});
    EXPECT_TRUE(reloader.IsSubscribed());

    config.Set(L"reloader_test.a", L"1");
    config.Set(L"reloader_test.other", L"1");
    // The value equals the stored one, so no callback runs; together with the unfollowed "other"
    // this leaves two calls for four writes.
    config.Set(L"reloader_test.a", L"1");  // unchanged: no call
    config.Set(L"reloader_test.b", L"2");
    ASSERT_EQ(reloader.calls.size(), 2u);
    EXPECT_EQ(reloader.calls[0], std::set<std::wstring>{L"reloader_test.a"});
    EXPECT_EQ(reloader.calls[1], std::set<std::wstring>{L"reloader_test.b"});

    // Adds a third key to the two followed before and subscribes again under the same id, so the
    // change below gives one call and not two.
    reloader.Update({L"reloader_test.c"});
    config.Set(L"reloader_test.c", L"3");
    EXPECT_EQ(reloader.calls.size(), 3u);

    reloader.Unsubscribe();
    // A new value, so a call would follow if the subscription were still there; writing "1" again
    // would prove nothing.
    config.Set(L"reloader_test.a", L"changed");
    EXPECT_EQ(reloader.calls.size(), 3u);
}

TEST(ConfigureReloaderTest, ADestroyedReloaderIsNoLongerCalled) {
    {
        CountingReloader reloader;
        // The block ends right after the subscription, so the destructor has to remove it; the
        // write below would otherwise run into the dead object.
        reloader.Subscribe({L"reloader_test.gone"});
    }
    EXPECT_NO_THROW(Config::Instance().Set(L"reloader_test.gone", L"x"));
}

// A reloader whose calls use members of its own, as real ones do; like every derived
// reloader it ends its calls first in its destructor. It tells the test what became of it.
class WatchedReloader : public ConfigureReloader {
public:
    // Owned by the test and not by the reloader, so it can be read after the reloader is gone. The
    // flags are atomic because the call and the destruction happen on different threads.
    struct Watch {
        std::atomic<int> calls{0};
        std::atomic<bool> membersGone{false};
        std::atomic<bool> membersGoneDuringCall{false};
        // Runs inside each call; false when the reloader is gone afterwards.
        std::function<bool()> onCall;
    };
    explicit WatchedReloader(Watch& watch) : watch_(watch), member_{watch} {}
    ~WatchedReloader() override { StopReloading(); }
    void OnConfigChanged(const std::set<std::wstring>& changed) override {
        ++watch_.calls;
        // onCall may have destroyed this object. On false nothing of it may be used, not even
        // watch_, so the call returns at once.
        if (watch_.onCall && !watch_.onCall()) return;
        // Uses a member on purpose, as a real reload would; the check that follows notes whether
        // the members were destroyed before this point.
        seen_.insert(changed.begin(), changed.end());
        if (watch_.membersGone) watch_.membersGoneDuringCall = true;
    }

private:
    struct Member {
        Watch& watch;
        ~Member() { watch.membersGone = true; }
    };
    Watch& watch_;
    std::set<std::wstring> seen_;
    Member member_;  // the first member to go
};

// Waits for a condition set by another thread, for at most 60 seconds, and returns false then, so
// a lost signal becomes a failed check and not an endless wait.
template <class Condition>
bool PollFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A change copies the callbacks, then calls them one after another. A reloader destroyed
// after the copy, while an earlier callback runs, must not be called: an abort would end the
// test program, so the case runs in a fresh run of it.
TEST(ConfigureReloaderDeathTest, ADestroyedReloaderIsNotCalledByAChangeUnderWay) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // This style starts the test binary anew for the child process instead of continuing in a
    // plain fork, which matters for a case that starts threads. The flag is global, so the old
    // value is put back at the end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The setter's change has copied both callbacks and is held inside "!first", which sorts
    // before a UUID. Meanwhile the reloader is destroyed, then the change is released and goes on
    // to the copied callback. That one must find the reloader closed and return. Exit code 0 needs
    // both: the change was really under way and the reloader was not called.
    EXPECT_EXIT(
        {
            ::alarm(120);  // a hang fails rather than stalls the run
            Config& config = Config::Instance();
            const std::wstring key = L"reloader_test.under_way";
            std::atomic<bool> entered{false};
            std::atomic<bool> release{false};
            // Named to run before any reloader, whose names are UUIDs.
            config.AddCallBack(L"!first", {key}, [&](const std::set<std::wstring>&) {
                entered = true;
                PollFor([&] { return release.load(); });
            });
            WatchedReloader::Watch watch;
            std::optional<WatchedReloader> reloader(std::in_place, watch);
            reloader->Subscribe({key});
            std::thread setter([&] { config.Set(key, L"1"); });
            const bool delivering = PollFor([&] { return entered.load(); });
            reloader.reset();
            release = true;
            setter.join();
            config.DelCallBack(L"!first");
            std::_Exit(delivering && watch.calls == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// A reloader ends while a change is delivered to it on another thread: the end waits for
// that call, so none of its members goes while the call uses them, whether the derived
// destructor or the owner ends the calls.
TEST(ConfigureReloaderTest, NoMemberGoesWhileACallOfAnotherThreadRuns) {
    Config& config = Config::Instance();
    const std::wstring key = L"reloader_test.wait";
    for (const bool ownerStops : {false, true}) {
        SCOPED_TRACE(ownerStops ? "the owner stops it first" : "its destructor stops it");
        WatchedReloader::Watch watch;
        auto reloader = std::make_unique<WatchedReloader>(watch);
        std::atomic<bool> entered{false};
        std::atomic<bool> ending{false};
        // The call first reports that it runs, then waits until the main thread is about to end
        // the reloader, and then lingers up to about 200 ms. If the end did not wait, the members
        // would go in that time and the loop would stop early.
        watch.onCall = [&] {
            entered = true;
            PollFor([&] { return ending.load(); });
            // Time enough for an end that does not wait to destroy the members.
            for (int i = 0; i < 200 && !watch.membersGone; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // True lets the call go on to its own members, which must still exist.
            return true;
        };
        reloader->Subscribe({key});
        // Each pass writes another value, because an unchanged value would call nobody and the
        // wait below would run out.
        std::thread setter([&] { config.Set(key, ownerStops ? L"1" : L"2"); });
        ASSERT_TRUE(PollFor([&] { return entered.load(); }));
        // Set before the end starts, since the call waits for this flag and the end waits for the
        // call; the other way round both would stand still until the polling gives up.
        ending = true;
        if (ownerStops) reloader->StopReloading();
        // Runs in both passes. After StopReloading by the owner the destructor stops the reloader
        // a second time, which does nothing more.
        reloader.reset();
        setter.join();
        EXPECT_FALSE(watch.membersGoneDuringCall) << "a member went during a call";
        EXPECT_TRUE(watch.membersGone);
        config.Set(key, L"after");
        // Still the one call from the setter: the write of "after" finds no subscription.
        EXPECT_EQ(watch.calls, 1);
    }
}

// Destroyed inside its own call, the reloader does not wait for itself.
TEST(ConfigureReloaderTest, ADestructionInsideItsOwnCallDoesNotWait) {
    Config& config = Config::Instance();
    const std::wstring key = L"reloader_test.own";
    WatchedReloader::Watch watch;
    auto reloader = std::make_unique<WatchedReloader>(watch);
    watch.onCall = [&] {
        // Close does not count calls of its own thread, so it returns although this call is still
        // under way. The callback keeps its own reference to the shared call record and can still
        // sign off after the object is gone.
        reloader.reset();
        return false;
    };
    reloader->Subscribe({key});
    std::thread setter([&] { config.Set(key, L"1"); });
    setter.join();
    EXPECT_EQ(reloader, nullptr);
    EXPECT_EQ(watch.calls, 1);
    EXPECT_TRUE(watch.membersGone);
}

enum class ReloaderEnd { kStop, kDestroy };

// Calls on two threads at once each end the reloader in the way given for it (which thread
// gets which way is left to the race), then use nothing of it. Both changes must return,
// each call must have run once, and none after; false otherwise.
bool EndInTwoCallsAtOnce(const ReloaderEnd (&ends)[2], int round) {
    Config& config = Config::Instance();
    const std::wstring keys[2] = {L"reloader_test.end.0", L"reloader_test.end.1"};
    WatchedReloader::Watch watch;
    auto owner = std::make_unique<WatchedReloader>(watch);
    // A plain pointer for the call that stops: the other call may reset `owner` at the same
    // moment, so the two must not both go through it.
    WatchedReloader* const reloader = owner.get();
    std::atomic<int> entered{0};
    std::atomic<int> returned{0};
    watch.onCall = [&] {
        // The counter gives each call its own role, 0 or 1, in order of arrival, and doubles as
        // the signal that both have arrived.
        const int role = entered++;
        // Both calls are under way before either ends the reloader.
        if (!PollFor([&] { return entered.load() == 2; })) return false;
        // Both calls now enter Close and each sees the other stopping, so neither blocks the
        // other. The first to go on takes itself off the stopping list, and the second then waits
        // until that whole call has left. Its Close returns false, and StopReloading leaves the
        // object alone.
        if (ends[role] == ReloaderEnd::kDestroy) {
            owner.reset();
        } else {
            reloader->StopReloading();
        }
        // False in both roles: even the call that only stopped the reloader must not use it, as
        // the other one may have destroyed it.
        return false;
    };
    // Two keys, each written by its own thread, make two separate changes and so two calls at the
    // same time; one change would call the reloader once.
    reloader->Subscribe({keys[0], keys[1]});
    std::vector<std::thread> setters;
    for (const auto& key : keys) {
        setters.emplace_back([&, key] {
            // The round number makes the value new each time, so that the write counts as a change
            // and the reloader is called.
            config.Set(key, L"round " + std::to_wstring(round));
            ++returned;
        });
    }
    // A deadlock leaves the threads behind: the caller ends the process without them.
    if (!PollFor([&] { return returned.load() == 2; })) return false;
    for (auto& setter : setters) setter.join();
    // Destroys the reloader when both calls only stopped it; when one of them destroyed it,
    // `owner` is already empty and nothing happens.
    owner.reset();
    config.Set(keys[0], L"after " + std::to_wstring(round));
    // A count of 2 shows that each change called once and that the write of "after" reached
    // nobody.
    return watch.calls == 2 && watch.membersGone && !watch.membersGoneDuringCall;
}

// Calls on two threads that end the reloader at once, by stopping or destroying it inside
// their own calls, do not wait for each other. A deadlock would stall the test program: each
// case runs in a fresh run of it, bounded; rounds let the race take both turns.
TEST(ConfigureReloaderDeathTest, TwoCallsEndingTheReloaderAtOnceBothReturn) {
    struct Case {
        const char* what;
        ReloaderEnd ends[2];
    };
    const Case cases[] = {
        {"both stop it", {ReloaderEnd::kStop, ReloaderEnd::kStop}},
        {"one stops it, the other destroys it", {ReloaderEnd::kStop, ReloaderEnd::kDestroy}},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The child runs up to 20 rounds, as each round leaves the order of the two calls to
        // chance, and stops at the first failure. _Exit ends it without running destructors or
        // exit handlers, and the alarm ends a hang with a signal, which is not the expected exit
        // code.
        EXPECT_EXIT(
            {
                ::alarm(120);
                bool ok = true;
                for (int round = 0; ok && round < 20; ++round)
                    ok = EndInTwoCallsAtOnce(c.ends, round);
                std::_Exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ConfigCallbacksTest, RunInNameOrderAndAFailingOneIsLogged) {
    // The recorder replaces the log pipeline of this thread while `scope` lives. Callbacks run on
    // the thread that makes the change, so their errors land in this journal.
    auto journal = std::make_shared<log::testing::Journal>();
    auto scope = log::Logger::Instance().SetThreadPipelineScoped(
        log::Pipeline(log::testing::MakeRecorder(journal)), log::ThreadPipelineFilter());
    Config& config = Config::Instance();
    std::vector<std::wstring> order;
    config.AddCallBack(L"b-all", {}, [&](const std::set<std::wstring>& changed) {
        order.push_back(L"b:" + *changed.begin());
    });
    config.AddCallBack(L"a-failing", {L"callbacks_test.key"},
                       [&](const std::set<std::wstring>&) -> void {
                           order.push_back(L"a");
                           throw std::runtime_error("no");
                       });
    // An empty function is not registered, so the change below neither calls it nor logs an error
    // for it.
    config.AddCallBack(L"c-empty", {}, Config::ChangeCallback());
    config.Set(L"callbacks_test.key", L"v");
    config.DelCallBack(L"a-failing");
    config.DelCallBack(L"b-all");
    // A real change after both callbacks were removed: the unchanged `order` below shows that the
    // removal worked.
    config.Set(L"callbacks_test.key", L"w");

    EXPECT_EQ(order, (std::vector<std::wstring>{L"a", L"b:callbacks_test.key"}));
    // One record for the failure of "a-failing"; the callback that ran and the empty one add
    // nothing.
    ASSERT_EQ(journal->Count(), 1u);
    EXPECT_EQ(journal->Snapshot()[0].message,
              L"Произошла ошибка во время применения параметров конфигурации");
}

}  // namespace
}  // namespace ovra
