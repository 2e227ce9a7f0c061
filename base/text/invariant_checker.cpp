/*
 * Swaps the checker a registrar owns and reports both halves of the swap to the factory's current
 * storage, when there is one.
 */
#include "base/text/invariant_checker.h"

namespace ovra {

Factory::AbstractFactory& InvariantCheckerStorageFactory() {
    // Built on first call, so static initialisers elsewhere can already register storages.
    static Factory::AbstractFactory factory;
    return factory;
}

namespace detail {

void InvariantCheckerRegistrarBase::Reset(std::unique_ptr<InvariantChecker> checker) {
    InvariantCheckerStorage* storage =
        Factory::CurrentObject<InvariantCheckerStorage>(InvariantCheckerStorageFactory());
    if (storage && checker_) storage->Remove(*checker_);
    checker_ = std::move(checker);  // the old checker is destroyed here
    if (storage && checker_) storage->Add(*checker_);
}

}  // namespace detail
}  // namespace ovra
