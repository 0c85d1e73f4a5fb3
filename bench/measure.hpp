#pragma once
// What the pty benchmark drivers share: a failure that ends a run, the report line
// bench/run.sh reads, the warm-up presses left out of the figures, and the median and
// 99th percentile of the samples.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace bench {

inline constexpr int kWarmUpPresses = 20;

struct BenchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One "name value" line.
inline void Report(std::string_view name, double value) {
  std::printf("%.*s %.6g\n", static_cast<int>(name.size()), name.data(), value);
}

struct Spread {
  double median_us;
  double p99_us;
};

inline Spread SpreadOf(std::vector<double> samples_us) {
  std::sort(samples_us.begin(), samples_us.end());
  const std::size_t n = samples_us.size();
  const std::size_t p99 = (n * 99 + 99) / 100 - 1;  // the ceil(0.99 n)-th smallest
  return {samples_us[n / 2], samples_us[std::min(p99, n - 1)]};
}

}  // namespace bench
