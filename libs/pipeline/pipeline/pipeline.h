// A pipeline runs a fixed list of stages one at a time, each do-function in a coroutine of
// the owner's invoker. Moves and the end are queued as tasks on the application's task
// queue; a move back to an entered stage first undoes, newest first, the stages entered
// since and that stage itself. A std::exception escaping a do-function closes the pipeline.
//
//   Pipeline<PipelineExecutionCoroutinePolicy, Stage<ErrorHandler>, Stage<Work>,
//            Stage<LastStage>> p(L"Demo", policy, std::make_tuple(std::move(s0), ...));
//   p.Start();
//
// Queued tasks hold a plain pointer to the pipeline: the owner keeps it until the run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include "installer/app/event_system.h"
#include "libs/pipeline/pipeline/pipeline_runner.h"
#include "libs/pipeline/pipeline/stage.h"

namespace ovra::zenkard::pipeline {

namespace detail {

template <class TStage>
void RunStage(void* stage, const PipelineView& view) {
    TStage& s = *static_cast<TStage*>(stage);
    s.do_function(*s.object, view);
}

template <class TStage>
void UndoStage(void* stage) {
    TStage& s = *static_cast<TStage*>(stage);
    s.undo_function(*s.object);
}

template <class TStage>
StageSlot SlotOf(TStage& stage) {
    using Object = typename TStage::ObjectType;
    return StageSlot{::ovra::zenkard::detail::EventTypeName(typeid(Object)), &typeid(Object),
                     &stage, &RunStage<TStage>, &UndoStage<TStage>};
}

}  // namespace detail

// TPolicy provides `invoker` (CoInvoker<>) and `queue` (SafeQueue&), which outlive the
// pipeline. Only the stages depend on the pipeline's type: the rest is PipelineRunner's.
template <class TPolicy, class... TStages>
class Pipeline final : public PipelineRunner {
public:
    static constexpr uint64_t kStageCount = sizeof...(TStages);

    Pipeline(const std::wstring& name, TPolicy& policy, std::tuple<TStages...>&& stages)
        : PipelineRunner(name, policy.invoker, policy.queue), stages_(std::move(stages)) {
        SetStages(std::apply(
            [](TStages&... stage) { return std::vector<StageSlot>{detail::SlotOf(stage)...}; },
            stages_));
    }

    // The stage at position I.
    template <std::size_t I>
    auto& Get() {
        return std::get<I>(stages_);
    }

private:
    std::tuple<TStages...> stages_;
};

// A pipeline named `name` over the stages in the order given.
template <class TPolicy, class... TStages>
std::unique_ptr<Pipeline<TPolicy, TStages...>> MakePipeline(const std::wstring& name,
                                                            TPolicy& policy, TStages&&... stages) {
    return std::make_unique<Pipeline<TPolicy, TStages...>>(
        name, policy, std::tuple<TStages...>(std::move(stages)...));
}

}  // namespace ovra::zenkard::pipeline
