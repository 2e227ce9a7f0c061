// ovra::FiniteStateMachine<Char>, a small symbol-driven state machine. States hold
// transitions on single symbols plus one default transition; a transition may call back with
// the token gathered so far (before its symbol joins it) and with the token after its symbol
// joined. The token is a view into the text being run, never a copy.
//
//   ovra::FiniteStateMachine<wchar_t> m;
//   auto& done = m.AddState(L"done");
//   done.SetFinal(true);
//   m.StartState().AddTransition(L'}', &done, nullptr, nullptr);
//   m.Run(L"}", 1);   // true
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

template <class Char>
class FiniteStateMachine {
public:
    class IStateMachineCallback {
    public:
        // True asks the machine to start a new token.
        virtual bool operator()(const Char* token, unsigned long length) = 0;
        virtual ~IStateMachineCallback() = default;
    };

    template <class F>
    class CallbackWrapper : public IStateMachineCallback {
    public:
        explicit CallbackWrapper(F function) : function_(std::move(function)) {}
        bool operator()(const Char* token, unsigned long length) override {
            return function_(token, length);
        }

    private:
        F function_;
    };

    using Callback = std::shared_ptr<IStateMachineCallback>;

    template <class F>
    static Callback MakeCallback(F function) {
        return std::make_shared<CallbackWrapper<F>>(std::move(function));
    }

    class State;

    struct Transition {
        Char symbol{};
        Callback onSymbol;
        Callback onToken;
        State* target = nullptr;
    };

    class State {
    public:
        // Replaces the target and callbacks of an existing transition on the symbol.
        void AddTransition(Char symbol, State* target, Callback onToken, Callback onSymbol) {
            for (Transition& t : transitions_) {
                if (t.symbol == symbol) {
                    t.target = target;
                    t.onToken = std::move(onToken);
                    t.onSymbol = std::move(onSymbol);
                    return;
                }
            }
            transitions_.push_back(
                Transition{symbol, std::move(onSymbol), std::move(onToken), target});
        }
        // Taken for a symbol without a transition of its own.
        void SetDefaultTransition(State* target, Callback onToken, Callback onSymbol) {
            default_.target = target;
            default_.onToken = std::move(onToken);
            default_.onSymbol = std::move(onSymbol);
        }
        void SetFinal(bool final) { final_ = final; }
        bool IsFinal() const { return final_; }

        void RemoveTransitionsTo(const State* state) {
            transitions_.erase(
                std::remove_if(transitions_.begin(), transitions_.end(),
                               [&](const Transition& t) { return t.target == state; }),
                transitions_.end());
            if (default_.target == state) default_ = Transition{};
        }

        const Transition& Select(Char symbol) const {
            for (const Transition& t : transitions_)
                if (t.symbol == symbol) return t;
            return default_;
        }

    private:
        std::vector<Transition> transitions_;
        bool final_ = false;
        Transition default_;
    };

    FiniteStateMachine() : start_(std::make_unique<State>()) {}
    virtual ~FiniteStateMachine() = default;
    FiniteStateMachine(const FiniteStateMachine&) = delete;
    FiniteStateMachine& operator=(const FiniteStateMachine&) = delete;

    // A new empty state under the name; a state of that name is replaced, and transitions
    // that led to it are removed everywhere.
    State& AddState(const std::wstring& name) {
        auto found = states_.find(name);
        if (found != states_.end()) {
            const State* old = found->second.get();
            start_->RemoveTransitionsTo(old);
            for (auto& [key, state] : states_) state->RemoveTransitionsTo(old);
            found->second = std::make_unique<State>();
            return *found->second;
        }
        return *states_.emplace(name, std::make_unique<State>()).first->second;
    }

    State& StartState() { return *start_; }

    // Feeds every symbol; false as soon as a symbol has no transition, else whether the
    // state reached is final. A callback's exception passes on with the token reset.
    bool Run(const Char* text, unsigned long length) {
        const State* current = start_.get();
        ResetToken();
        try {
            for (unsigned long i = 0; i < length; ++i) {
                const Transition& t = current->Select(text[i]);
                if (!t.target) {
                    ResetToken();
                    return false;
                }
                if (t.onToken && (*t.onToken)(token_, tokenLength_)) ResetToken();
                if (tokenLength_ == 0) token_ = text + i;
                tokenLength_ += 1;
                if (t.onSymbol && (*t.onSymbol)(token_, tokenLength_)) ResetToken();
                current = t.target;
            }
        } catch (...) {
            ResetToken();
            throw;
        }
        return current->IsFinal();
    }

private:
    void ResetToken() {
        token_ = nullptr;
        tokenLength_ = 0;
    }

    std::unique_ptr<State> start_;
    std::map<std::wstring, std::unique_ptr<State>> states_;
    const Char* token_ = nullptr;
    unsigned long tokenLength_ = 0;
};

}  // namespace ovra
