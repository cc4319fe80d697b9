// Two things timed in interleaved pairs: A then B, B then A, the order turning pair by pair, so
// that the load of a shared machine falls on both alike; each pair gives its own ratio A / B.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

struct TPairs {
  std::vector<double> vA, vB, vRatio;

  // Whether the next pair runs A first.
  bool AFirst() const { return vRatio.size() % 2 == 0; }
  void Add(double a, double b) {
    vA.push_back(a);
    vB.push_back(b);
    vRatio.push_back(b > 0 ? a / b : 0);
  }
};

// The value below which a share q of the values lies, between neighbours where it falls between.
inline double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double at = q * double(values.size() - 1);
  const size_t low = size_t(at);
  const size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (at - double(low)) * (values[high] - values[low]);
}

// The counters the summary reads: each side's median (a_unit, b_unit in the caller's unit) and
// the ratio's median with its 10 % and 90 % points over the pairs.
inline void SetPairCounters(benchmark::State& state, const TPairs& pairs) {
  if (pairs.vRatio.empty()) return;
  state.counters["a"] = Quantile(pairs.vA, 0.5);
  state.counters["b"] = Quantile(pairs.vB, 0.5);
  state.counters["x"] = Quantile(pairs.vRatio, 0.5);
  state.counters["x_p10"] = Quantile(pairs.vRatio, 0.1);
  state.counters["x_p90"] = Quantile(pairs.vRatio, 0.9);
  state.counters["pairs"] = double(pairs.vRatio.size());
}
