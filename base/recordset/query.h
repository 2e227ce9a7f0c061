// ovra::Query, a builder that joins two record sets like a relational inner, left outer or
// right outer join, and chains joins on its stored result.
//
//   ovra::RecordSet WithNames(const ovra::RecordSet& orders, const ovra::RecordSet& clients) {
//       return ovra::Query()
//           .On({{L"client", L"id"}})
//           .FromRight({ovra::JKey(L"name", L"client_name")})
//           .LeftJoin(orders, clients)
//           .Select();
//   }
//
// Result columns are the left part followed by the right part; rows come in the order of the
// walked set (left for inner and left joins, right for the right join), each with its matches
// in the other set's row order. Errors are ovra::Exception (code -1, logged): "JoinRecordSet:
// no fields for join.", "JoinRecordSet: no field "%1%" present", "JoinRecordSet: collision on
// result format, field "%1%" already exists", "JoinRecordSet: can`t merge without previous
// result." and "JoinRecordSet: no previous result present.".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/recordset/record_set.h"

namespace ovra {

// One column a side contributes: its name in the joined set and in the result.
struct JKey {
    explicit JKey(std::wstring name) : source(name), result(std::move(name)) {}
    JKey(std::wstring source_name, std::wstring result_name)
        : source(std::move(source_name)), result(std::move(result_name)) {}

    std::wstring source;
    std::wstring result;
};

class Query {
public:
    Query();
    // A moved-from builder may only be destroyed.
    Query(Query&& other) noexcept;
    Query& operator=(Query&& other) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    // Left column name -> right column name; replaces the conditions.
    Query& On(const std::map<std::wstring, std::wstring>& conditions);
    // The columns a side contributes; empty means all of them under their own names (but a
    // key column named alike on both sides comes from one side only).
    Query& FromLeft(const std::vector<JKey>& columns);
    Query& FromRight(const std::vector<JKey>& columns);
    // Each join stores its result and consumes the conditions and column lists.
    Query& InnerJoin(const RecordSet& left, const RecordSet& right);
    Query& LeftJoin(const RecordSet& left, const RecordSet& right);
    Query& RightJoin(const RecordSet& left, const RecordSet& right);
    // The stored result is the left set.
    Query& InnerJoin(const RecordSet& right);
    Query& LeftJoin(const RecordSet& right);
    Query& RightJoin(const RecordSet& right);
    // A copy of the stored result, which stays in the builder.
    RecordSet Select() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra
