// A registered native method with three integer arguments called through FuncList::CallFunc
// (the method is cached after the first call) against a direct std::function call of the
// same sum, in one run. Prints the calls per second of each and the time ratio
// (CallFunc / std::function). Logging is switched off, so the figures measure the registry.
//
//   build/bin/funclist_benchmark [calls per run, default 1000000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "base/config/config.h"
#include "base/funclist/func_list.h"
#include "base/funclist/funclist_test_support.h"
#include "base/funclist/integral_param.h"
#include "base/funclist/native_func_source.h"
#include "base/funclist/native_parameters_serializer.h"
#include "base/funclist/param_casts.h"
#include "base/http/context.h"

namespace {

using namespace ovra;
using Clock = std::chrono::steady_clock;

// Decodes three integers into integral parameters, as a module's generated binding does.
class SumSerializer : public detail::AbstractNativeParametersSerializer {
public:
    using AbstractNativeParametersSerializer::AbstractNativeParametersSerializer;
    // The result parameter and its storage belong to this serializer, so the pointer is good only
    // while the serializer lives.
    detail::IParam* Result() override { return &result_; }
    // Fills the fixed slots in item order, so the items 1, 2, 3 go to a_, b_ and c_. The reader
    // must hold no more than three items, because i indexes params_ directly.
    ArrayView<detail::IParam*> Parameters(const IObjectReader& reader) override {
        int i = 0;
        reader.IterateArray([&](const IObjectReader& item) {
            params_[i]->ReadValue(item, ftINT64);
            ++i;
        });
        return ArrayView<detail::IParam*>(params_, 3);
    }

private:
    // The declaration order matters: values_ exists before the parameters are built from its
    // elements, and those before params_ takes their addresses. As params_ points into this
    // object, a copy of it would still refer to the original's parameters.
    long values_[3] = {};
    detail::IntegralParam<long> a_{values_[0]}, b_{values_[1]}, c_{values_[2]};
    detail::IParam* params_[3] = {&a_, &b_, &c_};
    long sum_ = 0;
    detail::IntegralParam<long> result_{sum_};
};

class SumCaller : public INativeFuncCaller {
public:
    std::unique_ptr<ISerializer> CreateSerializer(IResponseHandler* handler) override {
        return std::make_unique<SumSerializer>(handler);
    }
    void CallImpl(IContext&, const ArrayView<detail::IParam*>& params,
                  detail::IParam* result) override {
        // Comes before the loop, which indexes params[0] to params[2] on the strength of this
        // count.
        detail::AssertNumberOfArguments(L"Bench.Sum", 3, params.size());
        long sum = 0;
        // Each parameter is asked for its value's address as a long, and its index goes along for
        // the error. For 1, 2, 3 the sum grows 1, 3, 6.
        for (unsigned long i = 0; i < 3; ++i)
            sum += *static_cast<long*>(
                detail::ExtractParameterOrThrowParameterTypeError(*params[i], i, typeid(long)));
        *static_cast<long*>(
            detail::ExtractResultOrThrowResultTypeError(*result, L"Bench.Sum", typeid(long))) = sum;
        // Runs last, once the arguments have been read and the sum has been stored in the result.
        detail::RestoreAll(params, result);
    }
};

// Takes the result without keeping it.
class NullWriter : public IObjectWriter {
public:
    // Set by the long overload alone; main reads it after each registry call and checks it at the
    // end.
    long last = 0;
    void WriteElem(long value) override { last = value; }
    void WriteElem(unsigned long) override {}
    void WriteElem(const StringView&) override {}
    void WriteElemAsIs(const StringView&) override {}
    void WriteElem(bool) override {}
    void WriteElem(float, unsigned int) override {}
    void WriteElem(double, unsigned int) override {}
    void WriteElem(const RpcFile&) override {}
    void WriteNullElem() override {}
    void WriteElem(const std::istream&) override {}
    void BeginWriteObject() override {}
    void EndWriteObject() override {}
    void BeginWriteObjectElem(const StringView&) override {}
    void EndWriteObjectElem(const StringView&) override {}
    void BeginWriteArray() override {}
    void EndWriteArray() override {}
    int ProtocolVersion() const override { return 1; }
    using IObjectWriter::WriteElem;
};

// One object serves as both response handler and return writer, so a result written through either
// interface ends up in the same writer.
class Handler : public IResponseHandler, public IReturnWriter {
public:
    IReturnWriter* ReturnWriter() override { return this; }
    bool ResultSent() const override { return false; }
    IObjectWriter& Writer() override { return writer; }
    void BeginResult() override {}
    void EndResult() override {}
    NullWriter writer;
};

// Runs three rounds of the given number of calls and returns the shortest round in seconds, which
// damps noise from the rest of the system. The clock is read only around a whole round, so its
// cost is spread over the calls.
template <class F>
double BestSeconds(long calls, F&& run) {
    // Larger than any real measurement, so the first round always replaces it.
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        for (long i = 0; i < calls; ++i) run(i);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0. With 0 or less no call is made, last stays 0 and the
    // check below ends the program with code 1.
    const long calls = argc > 1 ? std::atol(argv[1]) : 1000000;
    Config::Instance().Set(L"Ядро.Логирование.Уровень", L"выключен");

    // Static, so it outlives the registration and the registry, which are locals of main.
    static SumCaller caller;
    NativeFuncRegisterer registration(L"Bench.Sum", 3, caller);
    FuncList registry;
    registry.AddFuncSource(L"native", std::make_shared<NativeFuncSourceProxy>());
    auto context = IContext::CreateEmptyContext();
    Handler handler;
    const std::wstring name = L"Bench.Sum";
    funclist_test::IntArrayReader arguments({1, 2, 3});

    // Writes to a volatile must be carried out, so the compiler can't drop the results of the
    // timed calls.
    volatile long sink = 0;
    // The first, uncached call falls into the first round; taking the best of three keeps it from
    // deciding the figure.
    const double registrySeconds = BestSeconds(calls, [&](long) {
        registry.CallFunc(handler, name, arguments, *context);
        sink = handler.writer.last;
    });
    const std::function<long(long, long, long)> direct = [](long a, long b, long c) {
        return a + b + c;
    };
    // The index is the first argument, so the sum changes from call to call: 5, 6, 7 and so on.
    const double directSeconds = BestSeconds(calls, [&](long i) { sink = direct(i, 2, 3); });
    // 1 + 2 + 3 is 6. Checked before printing, so no figures appear for a registry call that gave
    // a wrong sum.
    if (handler.writer.last != 6) {
        std::fprintf(stderr, "wrong result %ld\n", handler.writer.last);
        return 1;
    }
    std::printf("calls per run: %ld (best of 3)\n", calls);
    std::printf("CallFunc (cache hit): %12.0f calls/s\n", calls / registrySeconds);
    std::printf("std::function:        %12.0f calls/s\n", calls / directSeconds);
    // Both times cover the same number of calls, so they divide directly: 10.0 means CallFunc took
    // ten times as long.
    std::printf("time ratio (CallFunc / std::function): %.1f\n", registrySeconds / directSeconds);
    return 0;
}
