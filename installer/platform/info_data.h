// System information gathered when a shell is created: one InfoData per collected fact,
// kept in an owning list.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ovra::zenkard::informers {

class InfoData {
public:
    virtual ~InfoData() = default;
    // The fact as one line of the start-up report.
    virtual std::wstring ToString() const = 0;
};

struct InfoDataStorage {
    std::vector<std::unique_ptr<InfoData>> items;
};

}  // namespace ovra::zenkard::informers
