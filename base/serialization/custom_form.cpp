/*
 * Defines the custom-form bases' virtual members out of line, which anchors their vtables here.
 */
#include "base/serialization/custom_form.h"

namespace ovra {

ICustomReaderBase::~ICustomReaderBase() = default;
void ICustomReaderBase::_VtblAnchor() const {}

ICustomWriterBase::~ICustomWriterBase() = default;
void ICustomWriterBase::_VtblAnchor() const {}

}  // namespace ovra
