// ovra::detail::ReadDepthGuard counts the containers being read on this thread (across
// dynamic values, records and custom readers that call back into the serialisers) and
// refuses a tree nested deeper than kMaxValueNestingDepth with RPCObjectParseException
// (logged), before the recursion can exhaust the stack.
//
//   ovra::detail::ReadDepthGuard guard;   // at the start of each nested read
#pragma once

#include "base/process/program_exit_step.h"

namespace ovra::detail {

class ReadDepthGuard {
public:
    ReadDepthGuard();
    ~ReadDepthGuard();
    ReadDepthGuard(const ReadDepthGuard&) = delete;
    ReadDepthGuard& operator=(const ReadDepthGuard&) = delete;
};

}  // namespace ovra::detail
