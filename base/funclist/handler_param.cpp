/*
 * Offers the bound consumer under exactly one type, IDataConsumer; a request for another type,
 * even a class derived from it, gets null rather than an exception.
 */
#include "base/funclist/handler_param.h"

namespace ovra::detail {

void HandlerParam::ReadValue(const IObjectReader&, FieldType) {}
void HandlerParam::WriteValue(IObjectWriter&, const IFldFormat*) const {}
FieldType HandlerParam::Type() const { return ftPOINTER; }

bool HandlerParam::CanBeCastedTo(const TypeIndex& type) const {
    return type == TypeIndex(typeid(IDataConsumer));
}

void* HandlerParam::TryCastTo(const TypeIndex& type) {
    return CanBeCastedTo(type) ? &consumer_ : nullptr;
}

}  // namespace ovra::detail
