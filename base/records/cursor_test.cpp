/*
 * Checks the shared cursor behaviour through a small in-memory cursor whose rows hold their own
 * index in field "n". The tests step it, clone it midway, run it to its end and ask an empty one
 * for a row.
 */
#include "base/records/cursor.h"

#include <gtest/gtest.h>

#include "base/fields/fields_test_support.h"

namespace ovra {
namespace {

// A cursor over a few one-field rows.
class RowsCursor : public ICursor {
public:
    explicit RowsCursor(int rows) {
        for (int i = 0; i < rows; ++i) {
            Record row;
            row.AddInt64(L"n", i);
            rows_.push_back(row);
        }
    }
    bool IsEmpty() const override { return rows_.empty(); }
    std::shared_ptr<const RecordFormat> ImplFormat() const override {
        return rows_.empty() ? nullptr : rows_[0].Format();
    }
    unsigned long Size() const override { return rows_.size(); }
    unsigned long position = 0;

protected:
    bool ImplNext() override {
        // The position counts the steps taken, so it stops at the number of rows.
        if (position >= rows_.size()) return false;
        ++position;
        return true;
    }
    // After one step the position is 1 and the row is rows_[0]. An empty cursor does not get here
    // through GetCurrent, which throws first.
    const Record& ImplData() const override { return rows_[position ? position - 1 : 0]; }
    std::shared_ptr<ICursor> ImplClone() const override {
        return std::make_shared<RowsCursor>(*this);
    }

private:
    std::vector<Record> rows_;
};

TEST(CursorTest, StepsClonesAndRewinds) {
    RowsCursor cursor(3);
    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(cursor.Data()[0ul].ToLong(), 0);
    auto kept = cursor.Clone();
    EXPECT_EQ(cursor.RewindUntil(0), 0u);
    EXPECT_EQ(cursor.position, 1u);
    EXPECT_EQ(cursor.RewindUntil(1), 0u);
    EXPECT_EQ(cursor.position, 3u);
    EXPECT_FALSE(cursor.Next());
    // The clone was taken at position 1, so its next step reaches the row holding 1 although the
    // original has run out.
    ASSERT_TRUE(kept->MoveNext());
    EXPECT_EQ(kept->GetCurrent()[0ul].ToLong(), 1);
    EXPECT_EQ(kept->CurrentAvailableRows(), 3u);
}

TEST(CursorTest, CurrentRowIsAReferenceAndAnEmptyCursorHasNone) {
    RowsCursor cursor(2);
    ASSERT_TRUE(cursor.MoveNext());
    IEnumerator<Record>& rows = cursor;
    EXPECT_EQ(&rows.GetCurrent(), &cursor.Data());
    EXPECT_FALSE(cursor.IsEmpty());
    EXPECT_EQ(cursor.Format(), cursor.Data().Format());

    const RowsCursor empty(0);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(fields_test::ThrownMessage([&] { empty.GetCurrent(); }),
              L"Курсор не содержит данных!");
    EXPECT_EQ(fields_test::ThrownMessage([&] { empty.Data(); }), L"Курсор не содержит данных!");
}

}  // namespace
}  // namespace ovra
