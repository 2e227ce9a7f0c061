// ovra::detail::RowStore, the record set's rows in order (each a record of its own) with a tag
// for their current arrangement, which changes whenever a row may have moved or gone. What
// was learnt about where the rows lie (the key index's record hints) holds only under the tag
// it was learnt with.
//
//   void Change(ovra::detail::RowStore& store, std::unique_ptr<ovra::Record> row) {
//       store.push_back(std::move(row));  // appending moves no row: same tag
//       auto& rows = store.Edit();        // any other change: the next tag
//       rows.erase(rows.begin());
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/records/record.h"

namespace ovra::detail {

class RowStore {
public:
    using Rows = std::vector<std::unique_ptr<Record>>;
    using const_iterator = Rows::const_iterator;

    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    std::size_t size() const { return rows_.size(); }
    const std::unique_ptr<Record>& operator[](std::size_t position) const {
        return rows_[position];
    }
    // std::out_of_range for a position not below size().
    const std::unique_ptr<Record>& at(std::size_t position) const { return rows_.at(position); }
    const std::unique_ptr<Record>& back() const { return rows_.back(); }
    const_iterator begin() const { return rows_.begin(); }
    const_iterator end() const { return rows_.end(); }

    // 1 to 65535: after 65535 changes a tag comes round again, and the caller of the Edit()
    // that brings tag 1 back must forget what it learnt under the old one.
    std::uint16_t Tag() const { return tag_; }

    // Every row keeps its record and its position.
    void push_back(std::unique_ptr<Record> row) { rows_.push_back(std::move(row)); }
    void reserve(std::size_t rows) { rows_.reserve(rows); }

    // The rows for any other change, under the next tag.
    Rows& Edit() {
        tag_ = tag_ == UINT16_MAX ? 1 : static_cast<std::uint16_t>(tag_ + 1);
        return rows_;
    }

private:
    Rows rows_;
    std::uint16_t tag_ = 1;
};

}  // namespace ovra::detail
