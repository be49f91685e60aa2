// One kept mark's write, the cost the reader adds per handled message of a watched chat (after
// its signal file): a new file, flushed to the disk, renamed over the old one, the folder
// flushed. Timed by the wall clock, since the flushes wait for the device, in two folders:
//   kept_marks_bench [google-benchmark flags]
//   MARK_BENCH_TMPFS (default /dev/shm) and MARK_BENCH_DISK (default the working directory)
// name the folders; a folder of its own (named with a random part, so that two runs never share
// one) is made in each and removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchmark_run.h"
#include "messaging/kept_marks.h"
#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;

void BM_MarkWrite(benchmark::State& state, const fs::path& folder) {
  std::ostringstream err;
  KeptMarks marks(folder.string(), 1, err);
  std::int64_t message = 1 << 20;
  for (auto _ : state) {
    try {
      marks.record(1, -1001385294675, message += 1 << 20);
    } catch (const std::runtime_error& failure) {
      measured_nothing(state, failure.what());
      break;
    }
  }
  state.SetLabel(folder.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (!take_benchmark_flags(argc, argv)) return 2;
  const BenchFolders folders("kept_marks_bench", "MARK_BENCH_TMPFS", "MARK_BENCH_DISK");
  if (!folders.made()) return 1;
  for (const auto& [name, folder] : folders.places())
    benchmark::RegisterBenchmark(("BM_MarkWrite/" + name).c_str(), BM_MarkWrite, folder)->UseRealTime()->Unit(benchmark::kMicrosecond);
  return run_benchmarks("kept_marks_bench");
}
