#include "base/records/record.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;

std::shared_ptr<RecordFormat> CodeAndName() {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Код"), ftINT64, 0);
    format->Add(std::wstring(L"Имя"), ftSTRING, 0);
    return format;
}

TEST(RecordTest, DefaultRecordIsEmpty) {
    const Record record;
    EXPECT_EQ(record.Count(), 0u);
    EXPECT_EQ(record.Object(), L"");
    EXPECT_TRUE(record.begin() == record.end());
}

TEST(RecordTest, CopiesShareUntilOneWrites) {
    Record source(CodeAndName());
    source[L"Код"].Set(1L);
    Record copy(source);
    EXPECT_TRUE(copy.SharesData());
    copy[0ul].Set(2L);
    EXPECT_FALSE(copy.SharesData());
    EXPECT_EQ(source[L"Код"].ToLong(), 1);
    EXPECT_EQ(copy[L"Код"].ToLong(), 2);
    EXPECT_NE(copy.Format().get(), source.Format().get());

    // Over a format it does not own, a record is copied at once with a private format.
    const std::shared_ptr<const RecordFormat> shared = CodeAndName();
    Record row(shared);
    row[1ul].Set(StringView(L"строка"));
    Record rowCopy(row);
    EXPECT_FALSE(rowCopy.SharesData());
    EXPECT_NE(rowCopy.Format().get(), shared.get());
    EXPECT_TRUE(*rowCopy.Format() == *shared);
    EXPECT_TRUE(rowCopy == row);

    // Assignment always copies.
    Record assigned;
    assigned = source;
    EXPECT_FALSE(assigned.SharesData());
    EXPECT_FALSE(source.SharesData());
    const Record& same = assigned;
    assigned = same;  // assignment to itself
    EXPECT_EQ(assigned[L"Код"].ToLong(), 1);
}

TEST(RecordTest, ReadsFollowTheFieldsWhenTheyMove) {
    // A read remembers where the fields were. A write that copies shared data, and appended
    // fields, move them: the next read must find them where they are now.
    Record record(CodeAndName());
    record[0ul].Set(1L);
    const Record& reader = record;
    const Record copy(record);
    EXPECT_EQ(reader[0ul].ToLong(), 1);
    record[0ul].Set(2L);
    EXPECT_EQ(reader[0ul].ToLong(), 2);
    EXPECT_EQ(copy[0ul].ToLong(), 1);
    for (int i = 0; i < 20; ++i) record.AddInt64(L"f" + std::to_wstring(i), i);
    EXPECT_EQ(reader[0ul].ToLong(), 2);
    EXPECT_EQ(reader[21ul].ToLong(), 19);
    EXPECT_EQ(ThrownMessage([&] { reader[22ul]; }),
              L"Произошла попытка обратится к полю по индексу 22 превышающему общее количество "
              L"полей: 22");
}

TEST(RecordTest, ReadsFollowEveryChangeOfTheData) {
    // Each change gives the record other data or moves its fields after a read has found
    // them: the reads that follow must see the record as it is now, never the old fields
    // (freed, or the same memory holding fewer fields).
    const auto three = [] {
        Record record(CodeAndName());
        record[0ul].Set(1L);
        record[1ul].Set(StringView(L"один"));
        record.AddInt64(L"Третье", 3);
        return record;
    };
    const auto other = [] {
        auto format = CreateRecFormat();
        format->Add(std::wstring(L"Другое"), ftINT64, 0);
        Record record(std::move(format));
        record[0ul].Set(7L);
        return record;
    };
    struct Case {
        const char* name;
        std::function<void(Record&)> change;
        unsigned long count;       // fields after the change
        std::optional<long> last;  // the last field's value after the change, if any
    };
    const Case cases[] = {
        {"removed field", [](Record& r) { r.Remove(std::vector<unsigned long>{0}); }, 2, 3},
        {"reset to a format", [](Record& r) { r.Reset(CodeAndName()); }, 2, std::nullopt},
        {"assigned", [&](Record& r) { r = other(); }, 1, 7},
        {"move-assigned",
         [&](Record& r) {
             Record source = other();
             r = std::move(source);
         },
         1, 7},
        {"moved away", [](Record& r) { Record taken(std::move(r)); }, 0, std::nullopt},
        {"merged", [&](Record& r) { r.MergeWith(other(), false); }, 4, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record record = three();
        const Record& reader = record;
        ASSERT_EQ(reader[2ul].ToLong(), 3);
        c.change(record);
        EXPECT_EQ(reader.Count(), c.count);
        for (unsigned long i = 0; i < 3; ++i) {
            if (i < c.count) {
                EXPECT_NO_THROW(reader[i]) << i;
            } else {
                EXPECT_THROW(reader[i], Exception) << i;
            }
        }
        if (c.last) {
            EXPECT_EQ(reader[c.count - 1].To<long>(), *c.last);
        } else if (c.count > 0) {
            EXPECT_TRUE(reader[c.count - 1].IsNull());
        }
    }
}

TEST(RecordTest, FieldAccessErrors) {
    Record record(CodeAndName());
    EXPECT_EQ(ThrownMessage([&] { record[2ul]; }),
              L"Произошла попытка обратится к полю по индексу 2 превышающему общее количество "
              L"полей: 2");
    EXPECT_EQ(ThrownMessage<ValueIsOutOfRangeException>([&] { record.TypeOf(2ul); }),
              L"Индекс 2 выходит за пределы количества полей записи: 2");
    EXPECT_EQ(ThrownMessage<FieldNameNotFoundException>([&] { record[L"код"]; }),
              L"Ошибка! Имя поля \"код\" не найдено в формате записи!");
    EXPECT_EQ(record.TestField(StringView(L"missing")), nullptr);
    EXPECT_FALSE(record.IndexOf(StringView(L"missing")));
    EXPECT_EQ(record.TestFieldNotNull(StringView(L"Код")), nullptr);
    record[L"Код"].Set(3L);
    EXPECT_EQ(record.TestFieldNotNull(StringView(L"Код"))->ToLong(), 3);
    EXPECT_EQ(record.At(StringView(L"Код")).GetLong(), 3);

    std::vector<std::wstring> names;
    for (auto it = record.begin(); it != record.end(); ++it) names.push_back(it.FieldName());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Код", L"Имя"}));
}

TEST(RecordTest, CopyFromTakesValuesByName) {
    Record target(CodeAndName());
    auto other = CreateRecFormat();
    other->Add(std::wstring(L"Имя"), ftSTRING, 0);
    Record source(std::move(other));
    source[L"Имя"].Set(StringView(L"новое"));
    target.CopyFrom(source);
    EXPECT_EQ(target[L"Имя"].ToString(), L"новое");
    EXPECT_TRUE(target[L"Код"].IsNull());
}

// Copies of one record written on several threads: each sees only its own writes, and the
// source keeps its values. Run under ThreadSanitizer to check the sharing rule.
TEST(RecordTest, CopyOnWriteAcrossThreads) {
    Record source(CodeAndName());
    source[L"Код"].Set(-1L);
    source[L"Имя"].Set(StringView(L"исходная"));
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<Record> copies;
    for (int t = 0; t < kThreads; ++t) copies.emplace_back(source);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                Record mine(copies[t]);  // shares again, then writes
                mine[0ul].Set(static_cast<long>(t * kRounds + round));
                if (mine[L"Имя"].ToString() != L"исходная") ++failures[t];
                if (mine[0ul].ToLong() != t * kRounds + round) ++failures[t];
                copies[t] = mine;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << t;
        EXPECT_EQ(copies[t][0ul].ToLong(), t * kRounds + kRounds - 1);
    }
    EXPECT_EQ(source[L"Код"].ToLong(), -1);
}

}  // namespace
}  // namespace ovra
