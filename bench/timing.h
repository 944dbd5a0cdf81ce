// The timing protocol every benchmark program shares (earcut_py.py and
// earcut_node.mjs follow it too): one run goes through every pass of an input
// once. A first run (two if it is short), not counted, warms caches, allocator
// and JIT and tells how long a run takes; runs shorter than 1 ms are then timed in batches of runs
// that last about 1 ms (a clock reading costs tens of ns, a triangle pass
// about a µs). Repetitions of a batch go on until `minSeconds` have passed
// (at least 3, at most `maxReps`), and the best and the median of the time
// per run are reported. A run that takes longer than 2 * minSeconds is
// counted once and ends the measurement, so a slow input is not repeated.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvanel::bench {

struct Timing {
  double bestSeconds = 0;
  double medianSeconds = 0;
  int reps = 0;
};

struct TimingOptions {
  double minSeconds = 0.5;
  int maxReps = 50;
};

// Reads "--min-time S" and "--max-reps N" from argv[first...].
inline TimingOptions ParseTimingOptions(int argc, char** argv, int first) {
  TimingOptions o;
  for (int i = first; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--min-time") o.minSeconds = std::atof(argv[i + 1]);
    if (flag == "--max-reps") o.maxReps = std::max(1, std::atoi(argv[i + 1]));
  }
  return o;
}

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times `rep` (a callable returning false on failure) under the protocol
// above; reps 0 when a run failed.
template <typename Rep>
Timing TimeRepetitions(const TimingOptions& options, Rep rep) {
  double t0 = Now();
  if (!rep()) return Timing{};
  double first = Now() - t0;
  if (first > 2 * options.minSeconds) return Timing{first, first, 1};
  if (first < 0.1) {  // a second run, warm, tells the batch size better
    t0 = Now();
    if (!rep()) return Timing{};
    first = Now() - t0;
  }
  const int batch = first >= 1e-3 ? 1 : static_cast<int>(std::min(1e5, std::ceil(1e-3 / std::max(first, 1e-8))));
  std::vector<double> times;
  const double start = Now();
  while (true) {
    t0 = Now();
    for (int i = 0; i < batch; ++i) {
      if (!rep()) return Timing{};
    }
    times.push_back((Now() - t0) / batch);
    const int n = static_cast<int>(times.size());
    if (n >= options.maxReps || (n >= 3 && Now() - start >= options.minSeconds)) break;
  }
  std::sort(times.begin(), times.end());
  Timing out;
  out.reps = static_cast<int>(times.size());
  out.bestSeconds = times.front();
  const size_t m = times.size() / 2;
  out.medianSeconds = times.size() % 2 ? times[m] : (times[m - 1] + times[m]) / 2;
  return out;
}

// The one line of JSON a benchmark program prints for the driver.
inline void PrintResult(const char* library, const Timing& t, long long points, const std::string& extra) {
  std::printf("{\"library\": \"%s\", \"ok\": %s, \"reps\": %d, \"best_s\": %.9g, \"median_s\": %.9g, \"points\": %lld%s}\n",
              library, t.reps > 0 ? "true" : "false", t.reps, t.bestSeconds, t.medianSeconds, points, extra.c_str());
}

}  // namespace orvanel::bench
