// The benchmarks' table: each row's median and spread over its repetitions, then the figures of
// the targets.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// One figure over the repetitions: their median, lowest and highest.
struct RSpread {
  double rMedian = 0, rLow = 0, rHigh = 0;
};
RSpread SpreadOf(std::vector<double> values);

// Collects every repetition of every row and prints the table once all have run, in the order
// the rows were registered (the repetitions may come interleaved), then a line for each target.
// The library's own aggregates (mean, median, deviation) go only to a --benchmark_out file.
class TSummaryReporter : public benchmark::BenchmarkReporter {
 public:
  // The context as the library prints it, less its warning that it was built as DEBUG: that
  // is Debian's build of the library, whose code runs only between the timed batches.
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct TRow {
    int64_t nOrder = 0;  // the family's place in the registration
    benchmark::TimeUnit eUnit = benchmark::kNanosecond;
    std::vector<double> vNs;  // per iteration, one a repetition
    std::map<std::string, std::vector<double>> mCounters;  // one a repetition
    std::string sError;
  };
  std::map<std::string, TRow> mRows;

  const TRow* Find(const std::string& name) const;
  RSpread Time(const std::string& name) const;  // ns; all 0 when the row is missing
  RSpread Counter(const std::string& name, const std::string& counter) const;
  void PrintRow(const std::string& name, const TRow& row, size_t nameWidth) const;
  void PrintTargets() const;
};
