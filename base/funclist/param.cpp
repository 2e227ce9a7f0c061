/*
 * Holds the parameter's link to its converter, which Restore uses to bring changes back.
 */
#include "base/funclist/param.h"

namespace ovra::detail {

AbstractDynamicConverter::~AbstractDynamicConverter() = default;
void AbstractDynamicConverter::_VtblAnchor() const {}

DynamicConverterFactory::~DynamicConverterFactory() = default;
void DynamicConverterFactory::_VtblAnchor() const {}

IParam::IParam() = default;
IParam::~IParam() = default;

void IParam::Restore() {
    // The converter goes first, so that DoRestore already sees the value it wrote back.
    if (converter_) converter_->WriteBack(*this);
    DoRestore();
}

std::unique_ptr<AbstractDynamicConverter> IParam::AttachConverter(
    std::unique_ptr<AbstractDynamicConverter> converter) {
    // After the swap the argument holds the former converter, or null.
    converter_.swap(converter);
    return converter;
}

void IParam::DoRestore() {}

}  // namespace ovra::detail
