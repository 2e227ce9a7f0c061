// The state object of ovra::dbi::NavigationResult: the kind and its data. Internal.
#pragma once

#include <boost/optional/optional.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/values/navigation_result.h"

namespace ovra::dbi {

// The roots of an nrMULTI_ROOT result: rows of a key and a result, all keys of one kind.
struct NavigationRoots {
    enum class KeyKind { kText, kNumber, kObjectId };
    using Key = std::variant<std::wstring, long, ObjectId>;
    struct Row {
        boost::optional<Key> key;  // absent: a null key
        NavigationResult result;
        bool operator==(const Row& other) const {
            return key == other.key && result == other.result;
        }
    };

    KeyKind kind = KeyKind::kText;
    std::vector<Row> rows;

    bool operator==(const NavigationRoots& other) const {
        return kind == other.kind && rows == other.rows;
    }
};

struct NavigationResult::State {
    using Payload = std::variant<bool, unsigned long, std::pair<bool, bool>, NavigationRoots>;

    NavigationResultType kind = nrNONE;
    Payload payload = false;
};

// Throws the kind error unless the result is of the kind the method serves.
void CheckNavigationKind(NavigationResult::NavigationResultType actual,
                         NavigationResult::NavigationResultType served, const wchar_t* method);

}  // namespace ovra::dbi
