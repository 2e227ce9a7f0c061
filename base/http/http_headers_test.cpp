/*
 * Pins down how HttpHeaders stores, finds, replaces and removes headers, and who owns the memory
 * behind them. Headers sit in packs of 64 slots, and their texts in a bank that is either the
 * set's own or shared from outside. Many tests therefore check the visible result together with
 * the place or bank behind it. Sizes are chosen around the limits where storage changes, so a
 * change to pack or bank size also changes the numbers here.
 */
#include "base/http/http_headers.h"

#include <gtest/gtest.h>

#include "base/files/test_temp_folder.h"

namespace ovra {
namespace {

using test::ThrownMessage;

// Gives a missing header a text of its own, so it can't be confused with one whose value is empty.
std::wstring Str(const boost::optional<StringView>& v) {
    return v ? v->to_string() : std::wstring(L"(none)");
}

std::vector<std::wstring> Lines(const HttpHeaders& headers) {
    std::vector<std::wstring> lines;
    headers.ForEach([&](const StringView& name, const StringView& value) {
        lines.push_back(name.to_string() + L": " + value.to_string());
    });
    return lines;
}

TEST(HttpHeaders, LooksUpIgnoringCaseAndStoresNamesByPolicy) {
    HttpHeaders upper;
    upper.Add(L"content-type", L"a");
    EXPECT_EQ(Str(upper.TryGet(L"Content-Type")), L"a");
    EXPECT_EQ(upper.GetName(0).to_string(), L"CONTENT-TYPE");
    EXPECT_EQ(Str(upper.ContentType()), L"a");

    HttpHeaders asIs;
    asIs.SetNamePolicy(HttpHeaders::AsIs);
    asIs.Add(L"content-type", L"a");
    EXPECT_EQ(Str(asIs.TryGet(L"CONTENT-TYPE")), L"a");
    EXPECT_EQ(asIs.GetName(0).to_string(), L"content-type");
    EXPECT_FALSE(asIs.IsSet(L"content-typ"));
    EXPECT_FALSE(asIs.IsSet(L"content-type", 0));

    // Changing the policy to UpperCase rewrites names already stored, not just those added later.
    asIs.SetNamePolicy(HttpHeaders::UpperCase);
    EXPECT_EQ(asIs.GetName(0).to_string(), L"CONTENT-TYPE");
    EXPECT_NE(upper, HttpHeaders());
    HttpHeaders other = upper;
    // Names and values are the same in both sets here, so the inequality comes from the policy
    // alone.
    other.SetNamePolicy(HttpHeaders::AsIs);
    EXPECT_NE(upper, other);
}

TEST(HttpHeaders, RepeatsKeepOrderAndReplaceTheFirst) {
    HttpHeaders headers;
    headers.Add(L"A", L"1");
    headers.Add(L"a", L"2");
    EXPECT_EQ(Str(headers.TryGet(L"A")), L"1");
    // Of two headers with the same name, the first is replaced in its place and the second stays.
    headers.AddOrReplace(L"A", L"3");
    EXPECT_EQ(Lines(headers), (std::vector<std::wstring>{L"A: 3", L"A: 2"}));
    EXPECT_FALSE(headers.AddIfNotPresent(L"a", L"4"));
    EXPECT_TRUE(headers.AddIfNotPresent(L"b", L"5"));

    std::vector<std::wstring> values;
    headers.ForEachValueOf(L"a", [&](const StringView& v) { values.push_back(v.to_string()); });
    EXPECT_EQ(values, (std::vector<std::wstring>{L"3", L"2"}));

    headers.RemoveAll(L"a");
    EXPECT_EQ(Lines(headers), (std::vector<std::wstring>{L"B: 5"}));
    EXPECT_EQ(ThrownMessage([&] { headers.Get(L"a"); }), L"Header was not found in headers pack");
}

TEST(HttpHeaders, RefusesLineBreaksAndNulInNamesAndValues) {
    // The length is given because a plain literal would end at its first NUL.
    const std::wstring nul(L"a\0b", 3);
    const struct {
        std::wstring name;
        std::wstring value;
    } cases[] = {
        {L"X-A\r\nX-Injected", L"1"},
        {L"X-A", L"1\r\nX-Injected: 2"},
        {L"X-A", L"1\n"},
        {L"X\r", L"1"},
        {nul, L"1"},
        {L"X-A", nul},
    };
    for (const auto& c : cases) {
        HttpHeaders headers;
        headers.Add(L"Kept", L"v");
        EXPECT_NE(ThrownMessage([&] { headers.Add(c.name, c.value); }), L"");
        EXPECT_NE(ThrownMessage([&] { headers.AddIfNotPresent(c.name, c.value); }), L"");
        EXPECT_NE(ThrownMessage([&] { headers.AddOrReplace(c.name, c.value); }), L"");
        // Joining value and name puts the forbidden character into the value whichever of the two
        // held it, so replacing an existing header is tried in every case.
        EXPECT_NE(ThrownMessage([&] { headers.AddOrReplace(L"Kept", c.value + c.name); }), L"");
        EXPECT_EQ(Lines(headers), (std::vector<std::wstring>{L"KEPT: v"}));
    }
}

TEST(HttpHeaders, MorePacksFromThe65thHeader) {
    HttpHeaders headers;
    for (int i = 0; i < 65; ++i) headers.Add(L"H" + std::to_wstring(i), std::to_wstring(i));
    EXPECT_TRUE(headers.HasMorePacks());
    EXPECT_EQ(headers.GetName(64).to_string(), L"H64");
    EXPECT_EQ(ThrownMessage([&] { headers.GetName(65); }),
              L"Invalid index of header in headers pack");
    const HttpHeaders& constant = headers;
    // Index 128 is in the third pack (128 / 64 = 2), and 65 headers fill only two. The non-const
    // overload is tried with 192, the fourth pack; on a fresh set 128 is already too far, and the
    // refused call must leave no extra pack behind.
    EXPECT_EQ(ThrownMessage([&] { constant.GetPackByHeaderIndex(128); }),
              L"Invalid header index in headers pack");
    EXPECT_EQ(ThrownMessage([&] { headers.GetPackByHeaderIndex(192); }),
              L"Invalid header index in headers pack");
    HttpHeaders fresh;
    EXPECT_EQ(ThrownMessage([&] { fresh.GetPackByHeaderIndex(128); }),
              L"Invalid header index in headers pack");
    EXPECT_FALSE(fresh.HasMorePacks());
}

TEST(HttpHeaders, RemovalOnManyHeadersKeepsOrderPolicyAndLookups) {
    HttpHeaders headers;
    headers.SetNamePolicy(HttpHeaders::AsIs);
    // Indexes 3, 13 and so on to 93 become "drop": ten of the hundred go, and the 90 left fill 64
    // slots and 26 of one more pack.
    for (int i = 0; i < 100; ++i)
        headers.Add(i % 10 == 3 ? L"drop" : L"k" + std::to_wstring(i), L"v");
    headers.RemoveAll(L"DROP");
    EXPECT_EQ(headers.Count(), 90u);
    EXPECT_EQ(headers.GetNamePolicy(), HttpHeaders::AsIs);
    EXPECT_EQ(headers.MorePackCount(), 1u);
    int index = 0;
    for (int i = 0; i < 100; ++i) {
        if (i % 10 == 3) continue;
        EXPECT_EQ(headers.GetName(index++).to_string(), L"k" + std::to_wstring(i));
        EXPECT_TRUE(headers.IsSet(L"K" + std::to_wstring(i)));
    }
    headers.RemoveAllStartsWith(L"K");
    EXPECT_TRUE(headers.Empty());
    EXPECT_FALSE(headers.HasMorePacks());
}

TEST(HttpHeaders, RemovesByPrefixIgnoringCase) {
    for (auto policy : {HttpHeaders::UpperCase, HttpHeaders::AsIs}) {
        HttpHeaders headers;
        headers.SetNamePolicy(policy);
        headers.Add(L"x-a", L"1");
        // Holds the prefix after its first letter, so it must stay: only the start of a name
        // counts.
        headers.Add(L"AX-", L"2");
        headers.Add(L"X-B", L"3");
        headers.RemoveAllStartsWith(L"X-");
        ASSERT_EQ(headers.Count(), 1u);
        EXPECT_EQ(headers.GetValue(0).to_string(), L"2");
        headers.RemoveAllStartsWith(L"");
        EXPECT_TRUE(headers.Empty());
    }
}

TEST(HttpHeaders, StoresTextsInBanksByLength) {
    // Lengths on both sides of two limits. The name goes in first, at offset 0 of the inline bank;
    // a value of 596 still fits after it, 597 and 599 go to bank 0, and 600 is kept as a long
    // text.
    const struct {
        std::size_t length;
        int16_t bank;
    } cases[] = {
        {596, BankPointer::kInlineBank}, {597, 0}, {599, 0}, {600, BankPointer::kLongText}};
    for (const auto& c : cases) {
        HttpHeaders headers;
        headers.Add(L"N", std::wstring(c.length, L'v'));
        const auto [pack, slot] = headers.GetPackByHeaderIndex(0);
        const HttpHeaders::HeaderData& data = (*pack)[slot];
        EXPECT_EQ(data.name.bank, BankPointer::kInlineBank);
        EXPECT_EQ(data.name.offset, 0);
        EXPECT_EQ(data.value.bank, c.bank) << c.length;
        EXPECT_EQ(headers.GetValue(0).size(), c.length);
    }
}

TEST(HttpHeaders, ReplacingReusesCellsOnlyWhenTheNewValueFits) {
    HttpHeaders headers;
    headers.Add(L"A", L"12345");
    // Returns the pointer by value, so the copy taken below keeps the old place while the header's
    // own pointer may change.
    auto place = [&] { return (*headers.GetPackByHeaderIndex(0).first)[0].value; };
    const BankPointer first = place();
    // Three characters fit the room of five, so the cells are reused and the capacity stays 5.
    // Seven don't fit, so the text moves.
    headers.AddOrReplace(L"a", L"xyz");
    EXPECT_EQ(place().offset, first.offset);
    EXPECT_EQ(place().capacity, 5u);
    EXPECT_EQ(headers.GetValue(0).to_string(), L"xyz");
    headers.AddOrReplace(L"a", L"1234567");
    EXPECT_NE(place().offset, first.offset);
    EXPECT_EQ(headers.GetValue(0).to_string(), L"1234567");
}

TEST(HttpHeaders, ContentLengthReadsTheLeadingNumber) {
    EXPECT_FALSE(HttpHeaders().ContentLength());
    // A missing header gives no number at all, while one without leading digits gives 0. In the
    // first case the space is skipped and reading stops at the letter, giving 12.
    const struct {
        const wchar_t* value;
        uint64_t expected;
    } cases[] = {{L" 12ab", 12}, {L"ab", 0}, {L"", 0}};
    for (const auto& c : cases) {
        HttpHeaders headers;
        headers.Add(L"Content-Length", c.value);
        ASSERT_TRUE(headers.ContentLength());
        EXPECT_EQ(*headers.ContentLength(), c.expected) << c.value;
    }
}

TEST(HttpHeaders, ContextKeysNameHeaders) {
    EXPECT_EQ(ContextKey2HeaderKey(WebServerContextKey::ContentType).to_string(), L"Content-Type");
    EXPECT_EQ(ContextKey2HeaderKey(static_cast<WebServerContextKey>(78)).to_string(),
              L"X-LastModification");
    for (int key : {1, 61, 79, -1}) {
        EXPECT_TRUE(ContextKey2HeaderKey(static_cast<WebServerContextKey>(key)).empty()) << key;
    }
    HttpHeaders headers;
    // A key without a header name looks up the empty name, so this header is the one found for key
    // 1.
    headers.Add(L"", L"empty-name");
    headers.Add(L"x-cid", L"7");
    EXPECT_EQ(Str(headers.TryGet(static_cast<WebServerContextKey>(1))), L"empty-name");
    EXPECT_EQ(Str(headers.TryGet(WebServerContextKey::ClientId)), L"7");
}

TEST(HttpHeaders, ClearEmptiesOnlyAnOwnBank) {
    HttpHeaders::Manager bank;
    HttpHeaders shared(bank);
    shared.Add(L"A", L"1");
    const uint16_t used = bank.used;
    // Other sets may keep texts in a shared bank, so Clear drops the headers but leaves the bank's
    // use alone; an own bank goes back to 0.
    shared.Clear();
    EXPECT_TRUE(shared.Empty());
    EXPECT_EQ(bank.used, used);

    HttpHeaders own;
    own.Add(L"A", L"1");
    own.Clear();
    EXPECT_EQ(own.MemoryManager()->used, 0);
}

TEST(HttpHeaders, CopiesAndMovesKeepTheirTexts) {
    HttpHeaders source;
    // Seventy headers need a second pack, and values of up to 1380 characters reach long texts, so
    // copies and moves must carry more than the inline bank.
    for (int i = 0; i < 70; ++i) source.Add(L"H" + std::to_wstring(i), std::wstring(i * 20, L'x'));
    HttpHeaders copy(source);
    EXPECT_EQ(copy, source);
    EXPECT_NE(copy.MemoryManager(), source.MemoryManager());
    HttpHeaders moved(std::move(copy));
    EXPECT_EQ(moved, source);
    HttpHeaders assigned;
    assigned.Add(L"old", L"1");
    assigned = moved;
    EXPECT_EQ(assigned, source);
    HttpHeaders target;
    target = std::move(assigned);
    EXPECT_EQ(target, source);

    HttpHeaders::Manager bank;
    HttpHeaders viaBank(bank);
    viaBank.Copy(source);
    EXPECT_EQ(viaBank, source);
    // Copying a set on an external bank shares that bank, unlike the copy of an owning set above,
    // which gets its own.
    HttpHeaders sharing(viaBank);
    EXPECT_EQ(sharing.MemoryManager(), &bank);

    HttpHeaders switched = source;
    HttpHeaders::Manager other;
    switched.SetExternalMemoryManager(other, HttpHeaders::CopyStrings);
    EXPECT_EQ(switched, source);
    EXPECT_FALSE(switched.OwnsMemoryManager());
    switched.SetExternalMemoryManager(bank, HttpHeaders::DropHeaders);
    EXPECT_TRUE(switched.Empty());
}

// An empty set reads from a bank it does not make until its first text: the texts one set
// stores must never reach another set, whichever way the other was made.
TEST(HttpHeaders, SetsMadeEmptyNeverShareTheirTexts) {
    HttpHeaders first;
    EXPECT_TRUE(first.OwnsMemoryManager());
    EXPECT_EQ(first.MemoryManager()->used, 0);
    HttpHeaders fresh;
    HttpHeaders copied(first);
    HttpHeaders assigned;
    assigned.Add(L"Old", L"0");
    assigned = first;
    HttpHeaders movedFrom;
    HttpHeaders moved(std::move(movedFrom));
    HttpHeaders cleared;
    cleared.Clear();

    // Three kinds of change: a new text, a replacement that fits the old cells, and a new policy.
    // None may show in the sets made above.
    first.Add(L"A", L"1");
    first.AddOrReplace(L"A", L"2");
    first.SetNamePolicy(HttpHeaders::AsIs);
    for (HttpHeaders* other : {&fresh, &copied, &assigned, &moved, &cleared}) {
        EXPECT_TRUE(other->Empty());
        EXPECT_TRUE(other->OwnsMemoryManager());
        EXPECT_EQ(other->MemoryManager()->used, 0);
        other->Add(L"B", L"3");
        EXPECT_EQ(Lines(*other), std::vector<std::wstring>{L"B: 3"});
        EXPECT_NE(other->MemoryManager(), first.MemoryManager());
    }
    EXPECT_EQ(Lines(first), std::vector<std::wstring>{L"A: 2"});
    // Catches a write to the bank that empty sets read from: a set made now must still see no use.
    EXPECT_EQ(HttpHeaders().MemoryManager()->used, 0);
}

TEST(HttpHeaders, ConvertsValuesInPlace) {
    HttpHeaders headers;
    headers.Add(L"A", L"MiXeD");
    headers.Add(L"B", L"Привет");
    EXPECT_EQ(Str(headers.ValueToLower(L"a")), L"mixed");
    EXPECT_EQ(Str(headers.ValueToUpper(L"a")), L"MIXED");
    EXPECT_EQ(headers.GetValue(0).to_string(), L"MIXED");
    EXPECT_EQ(Str(headers.ValueToUpper(L"b")), L"ПРИВЕТ");
    EXPECT_FALSE(headers.ValueToLower(L"c"));
}

TEST(StringViewToUint64, SkipsSpacesAndWraps) {
    size_t used = 99;
    // The count includes the skipped spaces, 2 + 2 = 4. Without digits it is 0 even after spaces,
    // and the preset 99 shows that it was written.
    EXPECT_EQ(StringView(L"  42a").to_uint64(&used), 42u);
    EXPECT_EQ(used, 4u);
    for (const wchar_t* text : {L"a", L"   ", L""}) {
        used = 99;
        EXPECT_EQ(StringView(text).to_uint64(&used), 0u);
        EXPECT_EQ(used, 0u);
    }
    // This is 2^64, one more than uint64_t holds: the number wraps to 0 and all 20 digits count as
    // used.
    EXPECT_EQ(StringView(L"18446744073709551616").to_uint64(&used), 0u);
    EXPECT_EQ(used, 20u);
}

}  // namespace
}  // namespace ovra
