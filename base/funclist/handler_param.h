// ovra::detail::HandlerParam: a parameter that hands a native method a data consumer (a sink
// for a response body) and nothing else; it has no value to read or write.
#pragma once

#include "base/funclist/data_consumer.h"
#include "base/funclist/param.h"

namespace ovra::detail {

class HandlerParam : public IParam {
public:
    // The consumer is not owned and must outlive the parameter.
    explicit HandlerParam(IDataConsumer& consumer) : consumer_(consumer) {}

    void ReadValue(const IObjectReader& reader, FieldType type) override;
    // Writes nothing, not even a null element.
    void WriteValue(IObjectWriter& writer, const IFldFormat* format) const override;
    FieldType Type() const override;
    bool CanBeCastedTo(const TypeIndex& type) const override;
    void* TryCastTo(const TypeIndex& type) override;

private:
    IDataConsumer& consumer_;
};

}  // namespace ovra::detail
