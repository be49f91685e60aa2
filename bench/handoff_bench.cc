// What the hand-over to an expert that takes each command out costs a command: the look at the
// slot's signal file before the next message of the slot is handed over (whether it exists and
// holds anything), for a file that holds a command, an emptied one and a deleted one, on tmpfs
// and on the disk:
//   handoff_bench [google-benchmark flags]
//   HANDOFF_BENCH_TMPFS (default /dev/shm) and HANDOFF_BENCH_DISK (default the working directory)
// name the folders; a folder of its own is made in each and removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/benchmark_run.h"
#include "platform/file_in_place.h"
#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;

enum class FileState { holding, emptied, deleted };

void BM_LookAtTheSignalFile(benchmark::State& state, const fs::path& folder, FileState file_state) {
  const fs::path file = folder / "CHANNEL_01.txt";
  fs::remove(file);
  if (file_state != FileState::deleted) std::ofstream(file, std::ios::binary) << (file_state == FileState::holding ? "/close EURUSD,1700000000" : "");
  const std::string path = file.string();
  bool holds = false;
  for (auto _ : state) {
    holds = holds_bytes(path);
    benchmark::DoNotOptimize(holds);
  }
  if (holds != (file_state == FileState::holding)) measured_nothing(state, "the look told the file's state wrong");
}

}  // namespace

int main(int argc, char** argv) {
  if (!take_benchmark_flags(argc, argv)) return 2;
  const std::vector<std::pair<std::string, FileState>> states = {
      {"holding", FileState::holding}, {"emptied", FileState::emptied}, {"deleted", FileState::deleted}};
  const BenchFolders folders("handoff_bench", "HANDOFF_BENCH_TMPFS", "HANDOFF_BENCH_DISK");
  if (!folders.made()) return 1;
  for (const auto& [name, folder] : folders.places())
    for (const auto& [state_name, file_state] : states)
      benchmark::RegisterBenchmark(("BM_LookAtTheSignalFile/" + name + "/" + state_name).c_str(), BM_LookAtTheSignalFile, folder,
                                   file_state)
          ->Unit(benchmark::kMicrosecond);
  return run_benchmarks("handoff_bench");
}
