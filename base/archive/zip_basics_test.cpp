/*
 * Checks name normalisation, DOS time packing and signature detection against literal values. The
 * time test also goes through a real file in a temporary folder, and the signature test looks at
 * the stream position as well as the answer.
 */
#include "base/archive/zip_basics.h"

#include <gtest/gtest.h>

#include <boost/date_time/gregorian/greg_month.hpp>
#include <sstream>

#include "base/datetime/date_time.h"
#include "base/files/file_helpers.h"
#include "base/files/test_temp_folder.h"

namespace ovra {
namespace {

TEST(ZipBasicsTest, NormalizesEntryNames) {
    struct Case {
        const wchar_t* name;
        bool directory;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"a\\b", false, L"a/b"},  {L"/a/b", false, L"a/b"},
        {L"a//b", false, L"a/b"},  {L"\\\\a\\\\/b", false, L"a/b"},
        {L"logs", true, L"logs/"}, {L"logs/", true, L"logs/"},
        {L"", true, L""},          {L"a/b/", false, L"a/b/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeZipEntryPath(c.name, c.directory), c.expected) << c.name;
    }
}

TEST(ZipBasicsTest, DosTimeBothWays) {
    const uint32_t stamp = ZipDosTime(DateTime(2024, 3, 5, 14, 7, 9));
    // 2024 is stored as 44 years after 1980, and second 9 as 9 / 2 = 4, which is why the file time
    // read back below ends in second 8.
    EXPECT_EQ(stamp, (uint32_t{44 * 512 + 3 * 32 + 5} << 16) | (14 * 2048 + 7 * 32 + 4));
    test::TempFolder folder;
    const auto file = folder.Write("f", "x");
    SetFileTimeFromZipDosTime(file, stamp);
    EXPECT_EQ(filesystem::GetFileLastWriteTime(file), DateTime(2024, 3, 5, 14, 7, 8));
    // Month 0.
    EXPECT_THROW(SetFileTimeFromZipDosTime(file, stamp & ~(uint32_t{0x0F} << 21)),
                 boost::gregorian::bad_month);
    // The top seven bits count years from 1980, so they are nonzero for a clock set to 1981 or
    // later.
    EXPECT_NE(ZipDosTimeNow() >> 25, 0u);
}

TEST(ZipBasicsTest, RecognisesZipSignatures) {
    std::stringstream empty;
    EXPECT_FALSE(HasZipSignature(empty));
    EXPECT_TRUE(empty.good());
    EXPECT_EQ(empty.tellg(), 0);

    std::stringstream failed("PK\x03\x04");
    failed.seekg(2);
    failed.setstate(std::ios::failbit);
    EXPECT_FALSE(HasZipSignature(failed));
    // tellg returns -1 while failbit is set, so the state is cleared before checking that the
    // position is still 2.
    failed.clear();
    EXPECT_EQ(failed.tellg(), 2);

    for (const char* start : {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "PK\x07\x08"}) {
        std::stringstream zip(std::string(start, 4) + "rest");
        EXPECT_TRUE(HasZipSignature(zip));
        EXPECT_EQ(zip.tellg(), 0);
    }
    // Only the fourth byte differs from a local header signature, so a match on the first three is
    // not enough.
    std::stringstream other("PK\x03\x05more");
    EXPECT_FALSE(HasZipSignature(other));
}

}  // namespace
}  // namespace ovra
