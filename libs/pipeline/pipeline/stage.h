// One stage of a pipeline: its object, do-function and undo-function; the view a
// do-function moves its pipeline through; and a reference that names a stage by its type.
//
//   auto stage = StageCreator<GetSchema>::Create();           // Do(), then Next
//   pipeline.view.pipeline->MoveTo(StageReference::To<ErrorHandler>());
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace ovra::zenkard::pipeline {

class StageReference;

// The pipeline as stages and controllers reach it.
class IPipeline {
public:
    virtual ~IPipeline() = default;
    // Enters stage 0 at once.
    virtual void Start() = 0;
    // Queues the move to the next stage (closes past the last one).
    virtual void Next() = 0;
    // Queues the move to the stage of the referenced type, undoing first the entered
    // stages from the newest back to it when it was entered already.
    virtual void MoveTo(StageReference reference) = 0;
    // Queues the end of the pipeline; runs no undo-function.
    virtual void Close() = 0;
};

// What a do-function receives.
struct PipelineView {
    IPipeline* pipeline = nullptr;
};

// Names a stage by its type.
class StageReference {
public:
    class StageRefBase {
    public:
        virtual ~StageRefBase() = default;
        // The type of the stage object named.
        virtual const std::type_info& Type() const = 0;
    };
    template <class T>
    class StageRefImpl final : public StageRefBase {
    public:
        const std::type_info& Type() const override { return typeid(T); }
    };

    StageReference() = default;
    explicit StageReference(std::unique_ptr<StageRefBase> ref) : ref_(std::move(ref)) {}

    template <class T>
    static StageReference To() {
        return StageReference(std::make_unique<StageRefImpl<T>>());
    }

    // Whether the reference names T.
    template <class T>
    bool Names() const {
        return Names(typeid(T));
    }
    // Whether the reference names the stage object type `type`.
    bool Names(const std::type_info& type) const { return ref_ && ref_->Type() == type; }
    bool Empty() const { return ref_ == nullptr; }

private:
    std::unique_ptr<StageRefBase> ref_;
};

// Holds a callable used as a do-function.
template <class F>
struct StageDo {
    F f;
    template <class... Args>
    void operator()(Args&&... args) {
        f(std::forward<Args>(args)...);
    }
};

// Holds a callable used as an undo-function.
template <class F>
struct StageUndo {
    F f;
    template <class... Args>
    void operator()(Args&&... args) {
        f(std::forward<Args>(args)...);
    }
};

template <class F>
StageDo<std::decay_t<F>> MakeStageDo(F&& f) {
    return StageDo<std::decay_t<F>>{std::forward<F>(f)};
}
template <class F>
StageUndo<std::decay_t<F>> MakeStageUndo(F&& f) {
    return StageUndo<std::decay_t<F>>{std::forward<F>(f)};
}

template <class T>
struct Stage {
    using ObjectType = T;

    template <class FDo, class FUndo>
    Stage(std::unique_ptr<T>&& obj, StageDo<FDo>&& doWrapper, StageUndo<FUndo>&& undoWrapper)
        : object(std::move(obj)),
          do_function(std::move(doWrapper.f)),
          undo_function(std::move(undoWrapper.f)) {}
    Stage(Stage&&) = default;
    Stage& operator=(Stage&&) = default;

    // Destroyed in reverse: undo_function, do_function, object.
    std::unique_ptr<T> object;
    std::function<void(T&, const PipelineView&)> do_function;
    std::function<void(T&)> undo_function;
};

namespace detail {

// Calls the object's Do() (discarding its result), then moves on.
struct DefaultDo {
    template <class T>
    void operator()(T& object, const PipelineView& view) const {
        object.Do();
        view.pipeline->Next();
    }
};

struct DefaultUndo {
    template <class T>
    void operator()(T&) const {}
};

}  // namespace detail

// Builds stages: with a StageDo first, that callable is the do-function; otherwise the
// object's Do() followed by Next. The undo-function does nothing.
template <class T, class... Args>
struct StageCreator {
    static Stage<T> Create(Args... args) {
        return Stage<T>(std::make_unique<T>(std::forward<Args>(args)...),
                        StageDo<detail::DefaultDo>{}, StageUndo<detail::DefaultUndo>{});
    }
};

template <class T, class F, class... Args>
struct StageCreator<T, StageDo<F>, Args...> {
    static Stage<T> Create(StageDo<F>&& doWrapper, Args... args) {
        return Stage<T>(std::make_unique<T>(std::forward<Args>(args)...), std::move(doWrapper),
                        StageUndo<detail::DefaultUndo>{});
    }
};

// A stage of T made from `args` (references stay references) with `f` as its
// do-function.
template <class T, class F, class... Args>
Stage<T> MakeStage(F&& f, Args&&... args) {
    return StageCreator<T, StageDo<std::decay_t<F>>, Args...>::Create(
        MakeStageDo(std::forward<F>(f)), std::forward<Args>(args)...);
}
template <class T, class F, class... Args>
Stage<T> MakeStage(StageDo<F>&& doWrapper, Args&&... args) {
    return StageCreator<T, StageDo<F>, Args...>::Create(std::move(doWrapper),
                                                        std::forward<Args>(args)...);
}

// A stage of T made from `args` whose do-function calls the object's Do(), then Next.
template <class T, class... Args>
Stage<T> MakeDefaultStage(Args&&... args) {
    return StageCreator<T, Args...>::Create(std::forward<Args>(args)...);
}

}  // namespace ovra::zenkard::pipeline
