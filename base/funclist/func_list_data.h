// The state of a FuncList; private to the registry's sources.
#pragma once

#include <boost/thread/shared_mutex.hpp>
#include <map>
#include <memory>
#include <string>

#include "base/funclist/entry_cache.h"
#include "base/funclist/func_list.h"

namespace ovra {

struct FuncList::Data {
    boost::shared_mutex sourcesMutex;
    detail::FuncEntryCache entryCache{2000};
    CallerStorage globalBefore;
    CallerStorage globalAfter;
    std::map<std::wstring, std::shared_ptr<IFuncSource>> funcSources;
    std::map<std::wstring, std::shared_ptr<ICallerSource>> callerSources;
    bool firstInvokeNeedGlobalTriggers = false;
};

}  // namespace ovra
