// The converter that lets a native method which delivers its output to an IDataConsumer be
// called where the caller's parameter holds an ovra::RpcFile to fill: the method gets a
// consumer that collects the content into a temporary file (or keeps a single file chunk in
// place), and the file receives the content and its size when the call is restored.
#pragma once

#include <memory>

#include "base/funclist/param.h"

namespace ovra::detail {

// The factory filed under ovra::IDataConsumer: it serves parameters that offer an RpcFile.
std::unique_ptr<DynamicConverterFactory> MakeDataConsumerConverterFactory();

}  // namespace ovra::detail
