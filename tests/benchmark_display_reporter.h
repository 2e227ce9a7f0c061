// The display of a benchmark program that keeps figures of its own: a reporter to derive
// from, which shows every run as the command line asks, as the library's own display does
// (--benchmark_format, --benchmark_counters_tabular, and --benchmark_color: by default colour
// only when the output is a terminal that shows it).
//
//   class RatioReporter : public ovra::benchmarking::DisplayReporter {
//   public:
//       void ReportRuns(const std::vector<Run>& runs) override {
//           DisplayReporter::ReportRuns(runs);
//           // The name without the run's options ("/min_time:2.000"), which the caller
//           // looks up.
//           for (const Run& run : runs)
//               times[run.run_name.function_name] = run.GetAdjustedRealTime();
//       }
//       std::map<std::string, double> times;
//   };
//
// Made after benchmark::Initialize, which reads those options.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace ovra::benchmarking {

class DisplayReporter : public benchmark::BenchmarkReporter {
public:
    // The library's display made by the options read; the library keeps it.
    DisplayReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override { display_->ReportRuns(runs); }
    void Finalize() override { display_->Finalize(); }

private:
    benchmark::BenchmarkReporter* display_;
};

}  // namespace ovra::benchmarking
