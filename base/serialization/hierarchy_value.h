// ovra::detail::HierarchyValue, one hierarchy value as old peers (protocols 1 and 2) exchange
// it: the identifier with the node and has-children flags of its record.
#pragma once

#include <boost/optional/optional.hpp>

#include "base/values/object_id.h"

namespace ovra::detail {

struct HierarchyValue {
    // Empty when the field holds no value.
    ObjectId id;
    // Absent where the peer sent null.
    boost::optional<bool> node;
    boost::optional<bool> hasChildren;
    // The record has no node companion field ("<name>@"); written as node true.
    bool noNodeField = false;
};

}  // namespace ovra::detail
