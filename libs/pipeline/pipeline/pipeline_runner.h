// What a pipeline does whatever its stages are: moving between stages, undoing them on a way
// back, queueing moves and the end, running each do-function in a coroutine. It reaches the
// stages only through their slots, so this code is compiled once instead of once per
// pipeline type; Pipeline (pipeline.h) adds the stages themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <typeinfo>
#include <vector>

#include "installer/app/task_queue.h"
#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/stage.h"

namespace ovra::zenkard::pipeline {

// One stage as the runner sees it: its name for the log, its object's type (which stage
// references name) and its do- and undo-function, called with `stage`.
struct StageSlot {
    std::wstring name;
    const std::type_info* type = nullptr;
    void* stage = nullptr;
    void (*run)(void* stage, const PipelineView& view) = nullptr;
    void (*undo)(void* stage) = nullptr;
};

class PipelineRunner : public IPipeline {
public:
    // `invoker` runs the do-functions and `queue` takes the moves; both outlive the runner.
    PipelineRunner(const std::wstring& name, CoInvoker<>& invoker, SafeQueue& queue);
    ~PipelineRunner() override = default;
    PipelineRunner(const PipelineRunner&) = delete;
    PipelineRunner& operator=(const PipelineRunner&) = delete;

    void Start() override;
    void Next() override;
    void MoveTo(StageReference reference) override;
    void Close() override;

    // Called after a do-function's exception has closed the pipeline, so that the owner can
    // end the run: neither the error handler nor the last stage runs on that path.
    void SetExceptionHandler(std::function<void()> handler);

    // Index of the stage entered last.
    uint64_t Current() const { return current_; }
    // Indices of the stages entered and not undone, oldest first.
    const std::list<uint64_t>& Visited() const { return visited_; }
    bool Moving() const { return moving_; }

protected:
    // The stages, in order; set once, before Start.
    void SetStages(std::vector<StageSlot> stages) { stages_ = std::move(stages); }

private:
    void NextStage(uint64_t index);
    void Rollback(uint64_t target);
    void QueueMove(uint64_t index);
    void QueueEnd();
    void EnterStage(uint64_t index);
    void DoStage(uint64_t index);
    void OnStageException(uint64_t index, std::exception& e);
    // The first stage whose object is of the referenced type.
    bool StageIndexOf(const StageReference& reference, uint64_t& index) const;

    CoInvoker<>& invoker_;
    SafeQueue& queue_;
    std::wstring name_;
    std::vector<StageSlot> stages_;
    uint64_t current_ = 0;
    bool moving_ = false;
    std::list<uint64_t> visited_;
    PipelineView view_;
    std::function<void()> on_exception_;
};

}  // namespace ovra::zenkard::pipeline
