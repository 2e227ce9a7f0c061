/*
 * Runs the same checks over both enumerators as typed tests, with the Text() overloads bringing a
 * view and a copy to one comparable type.
 */
#include "base/config/container_enumerator.h"

#include <gtest/gtest.h>

#include "base/text/exception.h"

namespace ovra::detail {
namespace {

template <class Enumerator>
void ExpectNoCurrent(const Enumerator& e) {
    // The message is compared too, which EXPECT_THROW alone would not do.
    try {
        e.GetCurrent();
        ADD_FAILURE() << "GetCurrent succeeded";
    } catch (const Exception& error) {
        EXPECT_EQ(error.ErrorMessage(), L"No current value in container");
    }
}

std::wstring Text(const StringView& v) { return v.to_string(); }
std::wstring Text(const std::wstring& s) { return s; }

template <class Enumerator>
class ContainerEnumeratorTest : public ::testing::Test {};

using Enumerators = ::testing::Types<StringContainerEnumeratorImpl, GenericContainerEnumeratorImpl>;
TYPED_TEST_SUITE(ContainerEnumeratorTest, Enumerators);

TYPED_TEST(ContainerEnumeratorTest, WalksTheStringsInOrder) {
    // The empty string in the middle must count as an element and not end the walk.
    const std::vector<std::wstring> items{L"first", L"", L"third"};
    TypeParam e(items);
    ExpectNoCurrent(e);
    std::vector<std::wstring> seen;
    while (e.MoveNext()) seen.push_back(Text(e.GetCurrent()));
    EXPECT_EQ(seen, items);
    ExpectNoCurrent(e);
    // A further step past the end must stay there and not start over.
    EXPECT_FALSE(e.MoveNext());
    ExpectNoCurrent(e);
}

TYPED_TEST(ContainerEnumeratorTest, EmptyContainer) {
    const std::vector<std::wstring> items;
    TypeParam e(items);
    EXPECT_FALSE(e.MoveNext());
    ExpectNoCurrent(e);
}

}  // namespace
}  // namespace ovra::detail
