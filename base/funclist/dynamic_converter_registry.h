// ovra::detail::DynamicConverterRegistry: the process-wide table of converter factories,
// keyed by the native type a method asks for. When a parameter cannot give that type itself,
// the registry attaches a converter from the first factory (in registration order) that
// accepts the parameter.
//
//   namespace detail = ovra::detail;
//   void Register(std::unique_ptr<detail::DynamicConverterFactory> toLong) {   // at start-up
//       detail::DynamicConverterRegistry::Instance().RegisterConverter(
//           ovra::TypeIndex(typeid(long)), std::move(toLong));
//   }
//   long* AsLong(detail::IParam& param) {
//       auto& registry = detail::DynamicConverterRegistry::Instance();
//       if (!registry.TryApplyConverter(ovra::TypeIndex(typeid(long)), param)) return nullptr;
//       return static_cast<long*>(param.Converter()->TryConvert(param, false));
//   }
//
// One lock guards the table and is held while factories run: a factory must not call back
// into the registry.
#pragma once

#include <memory>

#include "base/funclist/param.h"

namespace ovra::detail {

class DynamicConverterRegistry {
public:
    static DynamicConverterRegistry& Instance();

    // Files the factory (not null) after those already registered for the type.
    void RegisterConverter(const TypeIndex& target,
                           std::unique_ptr<DynamicConverterFactory> factory);
    // Attaches a converter to the parameter, replacing its previous one; false, with the
    // parameter unchanged, when no factory serves it.
    bool TryApplyConverter(const TypeIndex& target, IParam& param) const;
};

}  // namespace ovra::detail
