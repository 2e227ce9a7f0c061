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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>

#include "installer/app/event_system.h"
#include "installer/app/log_lines.h"
#include "installer/app/task_queue.h"
#include "libs/pipeline/pipeline/stage.h"

namespace ovra::zenkard::pipeline {

template <class TPolicy, class... TStages>
class Pipeline final : public IPipeline {
public:
    static constexpr uint64_t kStageCount = sizeof...(TStages);

    Pipeline(const std::wstring& name, TPolicy& policy, std::tuple<TStages...>&& stages)
        : policy_(policy), name_(name), stages_(std::move(stages)) {
        view_.pipeline = this;
    }
    ~Pipeline() override = default;
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void Start() override {
        ZK_LOG_INFO(L"Start pipeline %1%", name_);
        DoStage(0, std::get<0>(stages_));
    }

    void Next() override { NextStage(current_ + 1); }

    void MoveTo(StageReference reference) override {
        uint64_t index = 0;
        if (!StageIndexOf(reference, index)) {
            ZK_LOG_ERROR(L"%1% - Unable to move get stage index from stage reference", name_);
            return;
        }
        NextStage(index);
    }

    void Close() override {
        ZK_LOG_INFO(L"%1% - pipeline close", name_);
        moving_ = true;
        QueueEnd();
    }

    // Called after a do-function's exception has closed the pipeline, so that the owner can
    // end the run: neither the error handler nor the last stage runs on that path.
    void SetExceptionHandler(std::function<void()> handler) { on_exception_ = std::move(handler); }

    // Index of the stage entered last.
    uint64_t Current() const { return current_; }
    // Indices of the stages entered and not undone, oldest first.
    const std::list<uint64_t>& Visited() const { return visited_; }
    bool Moving() const { return moving_; }
    // The stage at position I.
    template <std::size_t I>
    auto& Get() {
        return std::get<I>(stages_);
    }

private:
    template <class TStage>
    static std::wstring StageName() {
        return ::ovra::zenkard::detail::EventTypeName(typeid(typename TStage::ObjectType));
    }

    // Calls f(stage, index) for the stage at `index`; an index past the end matches none.
    template <class F>
    void WithStage(uint64_t index, F&& f) {
        WithStageAt(index, f, std::index_sequence_for<TStages...>{});
    }
    template <class F, std::size_t... I>
    void WithStageAt(uint64_t index, F& f, std::index_sequence<I...>) {
        (void)((index == I ? (f(std::get<I>(stages_), index), true) : false) || ...);
    }

    void NextStage(uint64_t index) {
        if (moving_) {
            ZK_LOG_WARNING(L"%1% - NOT moving to stage %2%, in a process of moving already!", name_,
                           index);
            return;
        }
        moving_ = true;
        ZK_LOG_DEBUG(L"%1% - move to stage %2%", name_, index);
        if (index >= kStageCount) {
            ZK_LOG_INFO(L"%1% - pipeline close", name_);
            moving_ = true;
            QueueEnd();
            return;
        }
        if (std::find(visited_.begin(), visited_.end(), index) != visited_.end()) {
            ZK_LOG_DEBUG(L"%1% - Rollback %2% -> %3%", name_, current_, index);
            Rollback(index);
        }
        QueueMove(index);
    }

    void Rollback(uint64_t target) {
        for (;;) {
            const uint64_t newest = visited_.back();
            WithStage(newest, [this](auto& stage, uint64_t i) { this->UndoStage(i, stage); });
            visited_.pop_back();
            if (newest == target || visited_.empty()) return;
        }
    }

    template <class TStage>
    void UndoStage(uint64_t index, TStage& stage) {
        ZK_LOG_INFO(L"%1% - Undo stage %2%: [%3%]", name_, index, StageName<TStage>());
        stage.undo_function(*stage.object);
    }

    void QueueMove(uint64_t index) {
        policy_.queue.Emplace([this, index] {
            WithStage(index, [this](auto& stage, uint64_t i) { this->EnterStage(i, stage); });
        });
    }

    void QueueEnd() {
        policy_.queue.Emplace([this] {
            moving_ = false;
            policy_.invoker.Stop();
            ZK_LOG_DEBUG(L"%1% - END!", name_);
        });
    }

    template <class TStage>
    void EnterStage(uint64_t index, TStage& stage) {
        ZK_LOG_DEBUG(L"%1% - Next stage %2% -> %3% [%4%]", name_, current_, index,
                     StageName<TStage>());
        policy_.invoker.Stop();
        moving_ = false;
        DoStage(index, stage);
    }

    template <class TStage>
    void DoStage(uint64_t index, TStage& stage) {
        current_ = index;
        visited_.push_back(index);
        ZK_LOG_DEBUG(L"%1% - Start stage %2%: [%3%]", name_, index, StageName<TStage>());
        policy_.invoker.Start(
            [this, &stage] {
                stage.do_function(*stage.object, view_);
                if (!moving_)
                    throw std::runtime_error("Stage must explicitly move to next or call exit");
            },
            [this, index](std::exception& e) { OnStageException<TStage>(index, e); });
    }

    template <class TStage>
    void OnStageException(uint64_t index, std::exception& e) {
        ZK_LOG_ERROR(L"%1% - Exception on stage %2%: [%3%] %4%", name_, index, StageName<TStage>(),
                     e);
        ZK_LOG_INFO(L"%1% - pipeline close", name_);
        moving_ = true;
        QueueEnd();
        if (on_exception_) on_exception_();
    }

    bool StageIndexOf(const StageReference& reference, uint64_t& index) const {
        return FindIndex(reference, index, std::index_sequence_for<TStages...>{});
    }
    template <std::size_t... I>
    bool FindIndex(const StageReference& reference, uint64_t& index,
                   std::index_sequence<I...>) const {
        if (reference.Empty()) return false;
        // The first position wins when a type occurs twice.
        return ((reference.Names<typename TStages::ObjectType>() ? (index = I, true) : false) ||
                ...);
    }

    TPolicy& policy_;
    std::wstring name_;
    std::tuple<TStages...> stages_;
    uint64_t current_ = 0;
    bool moving_ = false;
    std::list<uint64_t> visited_;
    PipelineView view_;
    std::function<void()> on_exception_;
};

// A pipeline named `name` over the stages in the order given.
template <class TPolicy, class... TStages>
std::unique_ptr<Pipeline<TPolicy, TStages...>> MakePipeline(const std::wstring& name,
                                                            TPolicy& policy, TStages&&... stages) {
    return std::make_unique<Pipeline<TPolicy, TStages...>>(
        name, policy, std::tuple<TStages...>(std::move(stages)...));
}

}  // namespace ovra::zenkard::pipeline
