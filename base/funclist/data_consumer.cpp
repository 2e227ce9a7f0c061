/*
 * Defines the virtual destructor out of line, once for all consumers.
 */
#include "base/funclist/data_consumer.h"

namespace ovra {

IDataConsumer::~IDataConsumer() = default;

}  // namespace ovra
