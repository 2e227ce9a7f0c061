// Figures for the paths that run often: the memory figure read for every log record, a
// child's start and wait (whose cost grows with the descriptor limit in the close step),
// an event's signal and reset, and a task through the queue.
#include <benchmark/benchmark.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "base/process/event.h"
#include "base/process/process.h"
#include "base/process/task_queue_policy.h"

namespace {

void BM_MemoryUsage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ovra::Process::MemoryUsage());
}
BENCHMARK(BM_MemoryUsage);

void BM_StartAndWaitTrue(benchmark::State& state) {
    const int ipc = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ovra::Process child = ovra::Process::Run(L"/bin/true", {}, ipc, L"", false);
        child.Wait(boost::posix_time::pos_infin);
    }
}
BENCHMARK(BM_StartAndWaitTrue)->Arg(0)->Arg(ovra::IPC_PIPES)->UseRealTime();

void BM_EventSignalReset(benchmark::State& state) {
    ovra::Event event;
    for (auto _ : state) {
        event.Signal();
        event.Reset();
    }
}
BENCHMARK(BM_EventSignalReset);

void BM_TaskQueueRoundTrip(benchmark::State& state) {
    ovra::TaskQueuePolicy queue;
    ovra::FunctionObjectTask task([] {});
    for (auto _ : state) {
        queue.AddTask(&task);
        queue.TimedWait(0);
        queue.GetTask()->Execute();
    }
}
BENCHMARK(BM_TaskQueueRoundTrip);

}  // namespace

BENCHMARK_MAIN();
