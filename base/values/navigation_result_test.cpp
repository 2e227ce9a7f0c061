/*
 * Exercises the result from outside: each kind with its getters, the error for a getter of another
 * kind, comparison, copying and moving, and roots read under their own and under other key types.
 * Expected maps are kept beside the results built from them, so a round trip is checked by
 * comparing whole maps. Single entries are looked up where the key type changes.
 */
#include "base/values/navigation_result.h"

#include <gtest/gtest.h>

#include "base/text/destringify.h"
#include "base/text/exception.h"
#include "base/values/values_test_support.h"

namespace ovra::dbi {
namespace {

using values_test::MessageOf;

using Result = NavigationResult;

// Spells the message out again instead of taking it from the code under test, so a change of
// wording or of the order of the names shows up here. The arguments are the method, the kind it
// serves and the kind it met.
std::wstring KindError(const wchar_t* method, const wchar_t* served, const wchar_t* actual) {
    return std::wstring(L"Чтение результата навигации неподходящего типа. Метод \"") + method +
           L"\" доступен только для NavigationResult типа \"" + served +
           L"\", а был вызван для типа \"" + actual + L"\"";
}

TEST(NavigationResultTest, KindsAndGetters) {
    EXPECT_EQ(Result().GetType(), Result::nrNONE);
    EXPECT_EQ(Result(true).GetType(), Result::nrIS_NEXT);
    EXPECT_TRUE(Result(true).GetIsNext());
    const Result data(true, false);
    EXPECT_EQ(data.GetType(), Result::nrHAVE_DATA);
    EXPECT_TRUE(data.HaveDataBefore());
    EXPECT_FALSE(data.HaveDataAfter());
    // The suffix is needed: a plain 0 is an int, which converts equally well to bool and to
    // unsigned long, so the constructor call would be ambiguous.
    EXPECT_EQ(Result(0ul).GetType(), Result::nrREC_COUNT);
    EXPECT_EQ(Result(12ul).GetRecCount(), 12ul);

    // An empty result holds a false bool inside, so this error can come only from the comparison
    // of kinds.
    EXPECT_EQ(MessageOf([] { Result().GetIsNext(); }),
              KindError(L"GetIsNext", L"nrIS_NEXT", L"nrNONE"));
    EXPECT_EQ(MessageOf([&] { data.GetRecCount(); }),
              KindError(L"GetRecCount", L"nrREC_COUNT", L"nrHAVE_DATA"));
    EXPECT_EQ(MessageOf([] { Result(3ul).HaveDataAfter(); }),
              KindError(L"HaveDataAfter", L"nrHAVE_DATA", L"nrREC_COUNT"));
    EXPECT_EQ(MessageOf([] { Result(false).Roots(); }),
              KindError(L"Roots", L"nrMULTI_ROOT", L"nrIS_NEXT"));
}

TEST(NavigationResultTest, EqualityCopiesAndText) {
    // No two entries may be equal, since the loops expect equality on the diagonal alone. Close
    // neighbours are deliberate cases: the empty result against false, false against 0, and the
    // two mixed pairs against each other. Later lines pick entries 3, 6 and 8 by position, so new
    // ones belong at the end.
    const Result values[] = {Result(),
                             Result(false),
                             Result(true),
                             Result(0ul),
                             Result(1ul),
                             Result(false, false),
                             Result(true, false),
                             Result(false, true),
                             Result(std::map<boost::optional<long>, Result>{{1L, Result(2ul)}})};
    // Runs over all 81 ordered pairs, which also shows that the comparison is symmetric.
    for (size_t i = 0; i < std::size(values); ++i)
        for (size_t j = 0; j < std::size(values); ++j)
            EXPECT_EQ(values[i] == values[j], i == j) << i << " " << j;
    Result copy(values[8]);
    EXPECT_EQ(copy, values[8]);
    Result target(true);
    // The assignment changes the kind as well, from nrIS_NEXT to nrHAVE_DATA.
    target = values[6];
    EXPECT_EQ(target, values[6]);
    Result moved(std::move(target));
    EXPECT_EQ(moved, values[6]);
    target = values[3];  // a moved-from result takes a state again
    EXPECT_EQ(target.GetRecCount(), 0ul);
    EXPECT_EQ(values[8].ToString(), L"");
    moved.FromString(L"anything");
    EXPECT_EQ(moved, values[6]);
}

TEST(NavigationResultTest, RootsKeyedByTextNumberAndObjectId) {
    // Covers a null key, a text that is no number and one that is. The "a" key is what makes the
    // later reading as numbers fail.
    const std::map<boost::optional<std::wstring>, Result> text{{boost::none, Result(true)},
                                                               {std::wstring(L"a"), Result(5ul)},
                                                               {std::wstring(L"7"), Result()}};
    const Result by_text(text);
    EXPECT_EQ(by_text.GetType(), Result::nrMULTI_ROOT);
    EXPECT_TRUE(by_text.Roots() == text);

    const std::map<boost::optional<long>, Result> numbers{
        {boost::none, Result(1ul)}, {-3L, Result(false, true)}, {42L, Result(true)}};
    const Result by_number(numbers);
    EXPECT_EQ(by_number.RootsInt64().size(), 3u);
    EXPECT_TRUE(by_number.RootsInt64() == numbers);
    // Number keys become their decimal text, sign included, while the null root stays null and
    // does not turn into text.
    const auto as_text = by_number.Roots();
    EXPECT_EQ(as_text.at(std::wstring(L"-3")), Result(false, true));
    EXPECT_EQ(as_text.at(boost::none), Result(1ul));

    // The ids cover a name with a number, a name alone and a number alone.
    const std::map<ObjectId, Result> ids{{ObjectId(L"doc", 1L), Result(true)},
                                         {ObjectId(L"doc", boost::optional<long>()), Result()},
                                         {ObjectId(7L), Result(3ul)}};
    const Result by_id(ids);
    EXPECT_TRUE(by_id.RootsObjectId() == ids);
    // The text form puts the number first and the name after a comma.
    EXPECT_EQ(by_id.Roots().at(std::wstring(L"1,doc")), Result(true));
    EXPECT_EQ(by_number.RootsObjectId().at(ObjectId(42L)), Result(true));

    // Two roots that read as one key: the first row wins.
    const Result twice(std::map<boost::optional<std::wstring>, Result>{
        {std::wstring(L"07"), Result(1ul)}, {std::wstring(L"7"), Result(2ul)}});
    // The source map sorts "07" before "7", because '0' comes before '7', so its row is the first
    // to claim key 7. The root with count 2 is dropped on reading, though it is still stored.
    const auto one = twice.RootsInt64();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.at(7L), Result(1ul));
    // Text keys that are no numbers do not convert.
    EXPECT_THROW(by_text.RootsInt64(), DeStringifyError);
    // Nested roots survive copies.
    const Result nested(std::map<boost::optional<long>, Result>{{1L, by_id}});
    // The inner result is itself keyed by object ids, so the copy has to carry two levels of rows
    // with different key kinds.
    const Result copy = nested;
    // The map returned by RootsInt64 is a temporary. It lives until the end of the full
    // expression, so the reference from at() is valid while the inner roots are read.
    EXPECT_TRUE(copy.RootsInt64().at(1L).RootsObjectId() == ids);
}

}  // namespace
}  // namespace ovra::dbi
