/*
 * Checks the alarm list through its process-wide instance: slot numbering, nested and cross-thread
 * reports, throwing callbacks and changes made during a report. Slots pile up over all tests in
 * one process, so expected indices are relative to the first one a test receives.
 */
#include "base/text/alarm_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/log/test_log_lines.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

// Subscribes through the process-wide list and unsubscribes everything it added at the end.
class AlarmListTest : public ::testing::Test {
protected:
    // Recorders hold a pointer to this fixture, so their slots must be emptied before calls_ is
    // destroyed; otherwise a later test's report would call into a dead object.
    ~AlarmListTest() override {
        for (const unsigned long id : ids_) AlarmList::Instance().Unsubscribe(id);
    }

    unsigned long Subscribe(AlarmList::Subscriber subscriber) {
        ids_.push_back(AlarmList::Instance().Subscribe(std::move(subscriber)));
        return ids_.back();
    }

    // A subscriber that records what it is called with, under a name.
    AlarmList::Subscriber Recorder(const std::wstring& name) {
        return [this, name](const std::wstring& m) { calls_.push_back(name + L":" + m); };
    }

    static void Report(const wchar_t* message) { AlarmList::Instance().Report(message); }

    std::vector<unsigned long> ids_;
    std::vector<std::wstring> calls_;
};

TEST_F(AlarmListTest, IndicesAreSlotsThatAreNeverReused) {
    const unsigned long a = Subscribe(Recorder(L"a"));
    EXPECT_EQ(Subscribe(Recorder(L"b")), a + 1);
    EXPECT_EQ(Subscribe(Recorder(L"c")), a + 2);
    AlarmList::Instance().Unsubscribe(a + 1);
    EXPECT_EQ(Subscribe(Recorder(L"d")), a + 3);
    AlarmList::Instance().Unsubscribe(a + 1000);  // past the end: ignored

    Report(L"fatal");
    // The slot of "b" is empty and skipped; the others run in slot order.
    EXPECT_EQ(calls_, (std::vector<std::wstring>{L"a:fatal", L"c:fatal", L"d:fatal"}));
}

TEST_F(AlarmListTest, ReportFromInsideASubscriberReturnsAtOnce) {
    int depth = 0;
    Subscribe([&](const std::wstring& m) {
        calls_.push_back(L"outer:" + m);
        ++depth;
        // Meets the flag set by the outer report, so neither subscriber ever sees "inner".
        Report(L"inner");
        --depth;
    });
    Subscribe(Recorder(L"second"));
    Report(L"first");
    EXPECT_EQ(calls_, (std::vector<std::wstring>{L"outer:first", L"second:first"}));
    // The flag is cleared afterwards: a later report reaches everyone again.
    calls_.clear();
    Report(L"again");
    EXPECT_EQ(calls_, (std::vector<std::wstring>{L"outer:again", L"second:again"}));
}

TEST_F(AlarmListTest, ReportFromAnotherThreadInsideASubscriberIsDelivered) {
    Subscribe([&](const std::wstring& m) {
        calls_.push_back(m);
        // The flag set on this thread does not hold back the worker's report. The join keeps both
        // threads from touching calls_ at once, and the comparison stops the worker's message from
        // starting yet another thread.
        if (m == L"outer") std::thread([] { Report(L"from worker"); }).join();
    });
    Report(L"outer");
    EXPECT_EQ(calls_, (std::vector<std::wstring>{L"outer", L"from worker"}));
}

TEST_F(AlarmListTest, ThrowingSubscribersAreLoggedAndTheOthersStillRun) {
    Subscribe([](const std::wstring&) { throw Exception(5, L"subscriber failed"); });
    // The byte FF never occurs in UTF-8, so it is logged as the replacement character EF BF BD,
    // while the valid pair before it passes through.
    Subscribe([](const std::wstring&) { throw std::runtime_error("std \xD0\xAF \xFF"); });
    // Not derived from std::exception, so it lands in the last handler, which logs a fixed text.
    Subscribe([](const std::wstring&) { throw 42; });
    Subscribe(Recorder(L"last"));
    ::testing::internal::CaptureStderr();
    Report(L"fatal");
    const std::string log = log::testing::TypeAndMessage(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(calls_, std::vector<std::wstring>{L"last:fatal"});
    EXPECT_EQ(log,
              "ERROR\tsubscriber failed\n"
              "ERROR\tstd \xD0\xAF \xEF\xBF\xBD\n"
              "ERROR\tПроизошла ошибка при вызове события в AlarmList\n");
}

TEST_F(AlarmListTest, SubscribersMayChangeTheListDuringAReport) {
    // Captured by reference, because the real index is known only after the first subscriber is
    // registered.
    unsigned long second = 0;
    Subscribe([&](const std::wstring& m) {
        calls_.push_back(L"first:" + m);
        if (m == L"one") {
            AlarmList::Instance().Unsubscribe(second);
            Subscribe(Recorder(L"late"));
        }
    });
    second = Subscribe(Recorder(L"second"));
    Report(L"one");
    // The report works on a copy: the removed subscriber still runs once, the new one not yet.
    EXPECT_EQ(calls_, (std::vector<std::wstring>{L"first:one", L"second:one"}));
    calls_.clear();
    Report(L"two");
    // This report takes a fresh copy, in which the second slot is empty and the late one is
    // present.
    EXPECT_EQ(calls_, (std::vector<std::wstring>{L"first:two", L"late:two"}));
}

TEST_F(AlarmListTest, InstanceIsOneObject) {
    EXPECT_EQ(&AlarmList::Instance(), &AlarmList::Instance());
}

}  // namespace
}  // namespace ovra
