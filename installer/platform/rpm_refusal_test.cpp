/*
 * Runs RpmRefusal over a table of joined error texts and compares each answer with the exact
 * string expected, so it needs no rpm. The rows cover a heading with its list, first lines with
 * and without the error mark, empty input, and disk messages.
 */
#include "installer/platform/rpm_refusal.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra::zenkard {
namespace {

// rpm's errors as RpmInstall::Errors gathers them: a refused package gives rpm's first
// line (with the list it heads), a disk that could not take it gives nothing.
TEST(RpmRefusalTest, NamesThePackagesFaultAndNeverTheDisks) {
    // The first row holds three lines, but only the heading and the libkvet entry come out, as a
    // single further line is joined. The lua row has colons inside its first line and still stands
    // alone, since only a colon at the very end makes a heading.
    const struct {
        const char* errors;
        const char* reason;
    } cases[] = {
        {"error: Failed dependencies:; libkvet.so.1 is needed by app-1-1.noarch; "
         "libz is needed by app-1-1.noarch",
         "Failed dependencies: libkvet.so.1 is needed by app-1-1.noarch"},
        {"error: %prein(app-1-1.noarch) scriptlet failed, exit status 1; error: "
         "app-1-1.noarch: install failed",
         "%prein(app-1-1.noarch) scriptlet failed, exit status 1"},
        {"error: lua script failed: [string \"%prein(app-1-1.noarch)\"]:1: no; error: "
         "app-1-1.noarch: install failed",
         "lua script failed: [string \"%prein(app-1-1.noarch)\"]:1: no"},
        {"file /opt/a from install of app-2-1.noarch conflicts with file from package "
         "b-1-1.noarch",
         "file /opt/a from install of app-2-1.noarch conflicts with file from package "
         "b-1-1.noarch"},
        {"error: Failed dependencies:", "Failed dependencies:"},
        {"", ""},
        {"installing package app-1-1.noarch needs 140KB more space on the /opt filesystem", ""},
        {"installing package app-1-1.noarch needs 12 more inodes on the /opt filesystem", ""},
        {"error: unpacking of archive failed on file /opt/a: cpio: write failed - No space left "
         "on device; error: app-1-1.noarch: install failed",
         ""},
        {"error: unpacking of archive failed on file /opt/a: cpio: mkdir failed - Read-only "
         "file system",
         ""},
        {"error: sqlite failure: database or disk is full", ""},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the later rows run after a mismatch, and the printed input tells which
        // row failed.
        EXPECT_EQ(RpmRefusal(c.errors), c.reason) << c.errors;
    }
}

}  // namespace
}  // namespace ovra::zenkard
