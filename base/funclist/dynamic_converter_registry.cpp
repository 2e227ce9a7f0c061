/*
 * Backs the stateless registry object with a table built on first use, so static initializers
 * elsewhere can register converters whatever order they run in. RegisterConverter fills the table
 * and TryApplyConverter walks one type's factories in it, both under the table's mutex.
 */
#include "base/funclist/dynamic_converter_registry.h"

#include <map>
#include <mutex>

namespace ovra::detail {
namespace {

struct Table {
    std::mutex mutex;
    std::multimap<TypeIndex, std::unique_ptr<DynamicConverterFactory>> factories;
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

DynamicConverterRegistry& DynamicConverterRegistry::Instance() {
    static DynamicConverterRegistry instance;
    return instance;
}

void DynamicConverterRegistry::RegisterConverter(const TypeIndex& target,
                                                 std::unique_ptr<DynamicConverterFactory> factory) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    // A multimap inserts after the equal keys already present.
    table.factories.emplace(target, std::move(factory));
}

bool DynamicConverterRegistry::TryApplyConverter(const TypeIndex& target, IParam& param) const {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    // A type nobody registered gives an empty range, so the loop is skipped and the parameter
    // stays as it was.
    auto [first, last] = table.factories.equal_range(target);
    for (auto it = first; it != last; ++it) {
        if (auto converter = it->second->CreateConverter(param)) {
            // The replaced converter goes while the lock is held.
            param.AttachConverter(std::move(converter));
            return true;
        }
    }
    return false;
}

}  // namespace ovra::detail
