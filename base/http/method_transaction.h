// The registry point through which the method registry finds the creator of method
// transactions. The library's default creator makes none; a program registers its own.
//
//   class MyCreator : public ovra::MethodTransactionCreator {
//   public:
//       std::unique_ptr<ovra::IMethodTransaction> RunTransaction(
//           const std::wstring& methodName, ovra::MethodTransaction kind, bool flag) override {
//           return std::make_unique<ovra::IMethodTransaction>();   // commits nothing
//       }
//   };
//   static ovra::Factory::TemplateItem<ovra::MethodTransactionCreator, MyCreator> item(
//       ovra::MethodTransactionFactory());
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/http/factory.h"

namespace ovra {

// The transaction kind of a method's registration; its values belong to the method registry.
enum class MethodTransaction : int32_t;

// A running transaction: committed when the method has returned, abandoned when destroyed
// without a commit.
class IMethodTransaction {
public:
    virtual ~IMethodTransaction();
    // Does nothing by default.
    virtual void Commit();
};

class MethodTransactionCreator : public Factory::BaseFactoryObject<MethodTransactionCreator> {
public:
    // Called before a method runs; the default returns no transaction.
    virtual std::unique_ptr<IMethodTransaction> RunTransaction(const std::wstring& methodName,
                                                               MethodTransaction kind, bool flag);
};

// The registry point; its first call registers the default creator.
Factory::AbstractFactory& MethodTransactionFactory();

}  // namespace ovra
