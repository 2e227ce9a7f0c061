// Helpers shared by the record set's tests: small keyed sets, their column values as a
// vector, and the code and message of an expected error.
//
//   RecordSet set = KeyedSet({3, 1, 2});         // columns id (64-bit) and name (text)
//   EXPECT_EQ(Column(set, 0), (std::vector<long>{3, 1, 2}));
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/recordset/record_set.h"
#include "base/recordset/record_set_impl.h"

namespace ovra::recordset_test {

using fields_test::ThrownMessage;

// Columns "id" (64-bit integer) and "name" (text).
inline std::shared_ptr<const RecordFormat> IdAndName() {
    auto format = CreateRecFormat(L"Пара");
    format->Add(std::wstring(L"id"), ftINT64, 0);
    format->Add(std::wstring(L"name"), ftSTRING, 0);
    return format;
}

// One row per id, named "n<id>"; key column "id".
inline RecordSet KeyedSet(const std::vector<long>& ids) {
    RecordSet set(IdAndName(), L"id");
    for (const long id : ids) {
        Record& row = set.AddRow();
        row[0ul].Set(id);
        row[1ul].Set(StringView(L"n" + std::to_wstring(id)));
    }
    set.SetKeyName(L"id");
    return set;
}

// Column names handed to the aggregation, in the given order.
class Names : public IEnumerator<StringView> {
public:
    Names(std::initializer_list<const wchar_t*> names) : names_(names.begin(), names.end()) {}
    StringView GetCurrent() const override { return StringView(names_[next_ - 1]); }
    bool MoveNext() override { return next_ < names_.size() && ++next_ > 0; }

private:
    std::vector<std::wstring> names_;
    std::size_t next_ = 0;
};

// The column's values as 64-bit integers; -1 stands for a null cell.
inline std::vector<long> Column(const RecordSet& set, unsigned long column) {
    std::vector<long> values;
    for (unsigned long row = 0; row < set.Size(); ++row) {
        values.push_back(set.IsNull(row, column) ? -1 : set.Get<long>(row, column));
    }
    return values;
}

struct Thrown {
    int code = 0;
    std::wstring message;
};

// The code and message of the E that `action` throws.
template <class E = Exception, class Action>
Thrown ThrownError(Action&& action) {
    try {
        action();
    } catch (const E& e) {
        return Thrown{e.ErrorCode(), e.ErrorMessage()};
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
        return Thrown{};
    }
    ADD_FAILURE() << "nothing thrown";
    return Thrown{};
}

}  // namespace ovra::recordset_test
