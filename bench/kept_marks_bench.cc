// One kept mark's write, the cost the reader adds per handled message of a watched chat (after
// its signal file): a new file, flushed to the disk, renamed over the old one, the folder
// flushed. Timed by the wall clock, since the flushes wait for the device, in two folders:
//   kept_marks_bench [google-benchmark flags]
//   MARK_BENCH_TMPFS (default /dev/shm) and MARK_BENCH_DISK (default the working directory)
// name the folders; a folder of its own is made in each and removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "messaging/kept_marks.h"

namespace {

namespace fs = std::filesystem;

void BM_MarkWrite(benchmark::State& state, const fs::path& folder) {
  std::ostringstream err;
  KeptMarks marks(folder.string(), 1, err);
  std::int64_t message = 1 << 20;
  for (auto _ : state) marks.record(0, -1001385294675, message += 1 << 20);
  state.SetLabel(folder.string());
}

fs::path folder_from(const char* variable, const fs::path& fallback) {
  const char* given = std::getenv(variable);
  return (given != nullptr && *given != '\0' ? fs::path(given) : fallback) / "kept_marks_bench_folder";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::vector<std::pair<std::string, fs::path>> folders = {
      {"tmpfs", folder_from("MARK_BENCH_TMPFS", "/dev/shm")},
      {"disk", folder_from("MARK_BENCH_DISK", fs::current_path())},
  };
  for (const auto& [name, folder] : folders) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
      std::cerr << "kept_marks_bench: cannot make " << folder << ": " << error.message() << "\n";
      return 1;
    }
    benchmark::RegisterBenchmark(("BM_MarkWrite/" + name).c_str(), BM_MarkWrite, folder)->UseRealTime()->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& entry : folders) fs::remove_all(entry.second);
  return 0;
}
