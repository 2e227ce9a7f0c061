#include "installer/platform/child_output.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <string>

#include "base/process/process.h"

namespace ovra::zenkard {
namespace {

// Every byte a child writes to either pipe before it ends is read, however its writing and
// its end fall against the reader's looks at whether it still runs.
TEST(ReadChildOutputTest, ReadsAllAChildWroteBeforeItEnded) {
    struct Case {
        const wchar_t* script;
        std::string out;
        std::string err;
    };
    const std::string many(200000, 'a');  // more than a pipe holds
    const Case cases[] = {
        {L"printf out; printf err >&2", "out", "err"},
        // Written and ended after the reader's first look at the child.
        {L"sleep 0.3; printf out; printf err >&2; exit 3", "out", "err"},
        {L"head -c 200000 /dev/zero | tr '\\0' a", many, ""},
        {L"exit 0", "", ""},
    };
    for (const Case& c : cases) {
        ovra::Process child =
            ovra::Process::Run(L"sh", {L"-c", c.script}, ovra::IPC_PIPES, L"", false);
        std::string out;
        std::string err;
        EXPECT_TRUE(ReadChildOutput(
            child, std::chrono::steady_clock::now() + std::chrono::minutes(1),
            [&](char mark, std::string_view bytes) { (mark == 'o' ? out : err).append(bytes); }))
            << c.script;
        EXPECT_EQ(out, c.out) << c.script;
        EXPECT_EQ(err, c.err) << c.script;
        child.Wait(boost::posix_time::seconds(60));
    }
}

}  // namespace
}  // namespace ovra::zenkard
