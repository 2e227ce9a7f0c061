/*
 * Runs the stages one at a time, each in a coroutine, and turns their requests into queued work.
 * Start enters stage 0 directly; from then on a stage asks for a move or the end from inside its
 * own coroutine, and a queue task later stops that coroutine and enters the next stage or ends the
 * run. moving_ is set by a request and cleared by the task, so a second move request in between is
 * dropped.
 */
#include "libs/pipeline/pipeline/pipeline_runner.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "installer/app/log_lines.h"

namespace ovra::zenkard::pipeline {

PipelineRunner::PipelineRunner(const std::wstring& name, CoInvoker<>& invoker, SafeQueue& queue)
    : invoker_(invoker), queue_(queue), name_(name) {
    view_.pipeline = this;
}

void PipelineRunner::Start() {
    ZK_LOG_INFO(L"Start pipeline %1%", name_);
    DoStage(0);
}

void PipelineRunner::Next() { NextStage(current_ + 1); }

void PipelineRunner::MoveTo(StageReference reference) {
    uint64_t index = 0;
    // The request fails without setting moving_, so a do-function that simply returns after it
    // ends in the exception thrown in DoStage.
    if (!StageIndexOf(reference, index)) {
        ZK_LOG_ERROR(L"%1% - Unable to move get stage index from stage reference", name_);
        return;
    }
    NextStage(index);
}

void PipelineRunner::Close() {
    ZK_LOG_INFO(L"%1% - pipeline close", name_);
    moving_ = true;
    QueueEnd();
}

void PipelineRunner::SetExceptionHandler(std::function<void()> handler) {
    on_exception_ = std::move(handler);
}

void PipelineRunner::NextStage(uint64_t index) {
    if (moving_) {
        ZK_LOG_WARNING(L"%1% - NOT moving to stage %2%, in a process of moving already!", name_,
                       index);
        return;
    }
    moving_ = true;
    ZK_LOG_DEBUG(L"%1% - move to stage %2%", name_, index);
    // Next from the last stage arrives here: with 5 stages, 4 + 1 = 5 ends the pipeline.
    if (index >= stages_.size()) {
        ZK_LOG_INFO(L"%1% - pipeline close", name_);
        QueueEnd();
        return;
    }
    if (std::find(visited_.begin(), visited_.end(), index) != visited_.end()) {
        ZK_LOG_DEBUG(L"%1% - Rollback %2% -> %3%", name_, current_, index);
        Rollback(index);
    }
    QueueMove(index);
}

// Undoes newest first down to and including the target, which is about to be entered afresh:
// visited 0, 1, 2, 3 with target 1 leaves just 0. The caller has made sure that the target is in
// the list.
void PipelineRunner::Rollback(uint64_t target) {
    for (;;) {
        const uint64_t newest = visited_.back();
        const StageSlot& stage = stages_[newest];
        ZK_LOG_INFO(L"%1% - Undo stage %2%: [%3%]", name_, newest, stage.name);
        stage.undo(stage.stage);
        visited_.pop_back();
        if (newest == target || visited_.empty()) return;
    }
}

void PipelineRunner::QueueMove(uint64_t index) {
    queue_.Emplace([this, index] { EnterStage(index); });
}

void PipelineRunner::QueueEnd() {
    queue_.Emplace([this] {
        // Cleared so that a move is accepted again after the end; visited_ stays, as ending undoes
        // nothing.
        moving_ = false;
        invoker_.Stop();
        ZK_LOG_DEBUG(L"%1% - END!", name_);
    });
}

void PipelineRunner::EnterStage(uint64_t index) {
    ZK_LOG_DEBUG(L"%1% - Next stage %2% -> %3% [%4%]", name_, current_, index, stages_[index].name);
    invoker_.Stop();
    moving_ = false;
    DoStage(index);
}

void PipelineRunner::DoStage(uint64_t index) {
    current_ = index;
    visited_.push_back(index);
    // The coroutine can outlive this call while it waits, so it refers to the slot in stages_, not
    // to a local copy.
    const StageSlot& stage = stages_[index];
    ZK_LOG_DEBUG(L"%1% - Start stage %2%: [%3%]", name_, index, stage.name);
    invoker_.Start(
        [this, &stage] {
            stage.run(stage.stage, view_);
            if (!moving_)
                throw std::runtime_error("Stage must explicitly move to next or call exit");
        },
        [this, index](std::exception& e) { OnStageException(index, e); });
}

void PipelineRunner::OnStageException(uint64_t index, std::exception& e) {
    ZK_LOG_ERROR(L"%1% - Exception on stage %2%: [%3%] %4%", name_, index, stages_[index].name, e);
    ZK_LOG_INFO(L"%1% - pipeline close", name_);
    moving_ = true;
    QueueEnd();
    // Called with the end queued but not yet run.
    if (on_exception_) on_exception_();
}

bool PipelineRunner::StageIndexOf(const StageReference& reference, uint64_t& index) const {
    if (reference.Empty()) return false;
    // The first position wins when a type occurs twice.
    for (uint64_t i = 0; i < stages_.size(); ++i) {
        if (reference.Names(*stages_[i].type)) {
            index = i;
            return true;
        }
    }
    return false;
}

}  // namespace ovra::zenkard::pipeline
