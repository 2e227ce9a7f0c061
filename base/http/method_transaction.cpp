/*
 * Gives the method registry a default transaction creator that starts no transaction, so methods
 * run without one until a program registers its own.
 */
#include "base/http/method_transaction.h"

namespace ovra {

IMethodTransaction::~IMethodTransaction() = default;
void IMethodTransaction::Commit() {}

std::unique_ptr<IMethodTransaction> MethodTransactionCreator::RunTransaction(const std::wstring&,
                                                                             MethodTransaction,
                                                                             bool) {
    return nullptr;
}

Factory::AbstractFactory& MethodTransactionFactory() {
    static Factory::AbstractFactory factory;
    // Initialised once, after the factory it registers in, and destroyed before it.
    static Factory::TemplateItem<MethodTransactionCreator, MethodTransactionCreator> defaultItem(
        factory);
    return factory;
}

}  // namespace ovra
