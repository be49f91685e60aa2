// The end of every Google Benchmark program of bench/: a bench that measured nothing says why in
// one line and fails, so that a bench that rots is noticed instead of printing an empty table.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace benchmark {
class State;
}

/// Ends the benchmark under way without a figure, for `why`: run_benchmarks then fails. Call it
/// instead of letting an exception out (Google Benchmark would end the program with an abort).
void measured_nothing(benchmark::State& state, const std::string& why);

/// Runs the benchmarks that the command line selects, reported in the format it asks for, then
/// shuts Google Benchmark down. Returns 0 when every benchmark run gave its figures; otherwise
/// prints one line on stderr, `program: ` and why nothing (or not everything) was measured, and
/// returns 1. Call it after benchmark::Initialize and the registrations.
int run_benchmarks(const char* program);

/// benchmark::Initialize, then a refusal of what it did not take: true when the program may go on;
/// false after one line on stderr naming the flag.
bool take_benchmark_flags(int& argc, char** argv);

/// The two folders a bench writes in, "tmpfs" and "disk": each a fresh folder of its own (a
/// random part in its name) inside the one that its variable names, by default /dev/shm and the
/// working folder; removed when this goes.
class BenchFolders {
 public:
  /// Makes both; `made()` is false, after one line on stderr naming the place and the variable,
  /// when one cannot be made.
  BenchFolders(const char* program, const char* tmpfs_variable, const char* disk_variable);
  ~BenchFolders();
  BenchFolders(const BenchFolders&) = delete;
  BenchFolders& operator=(const BenchFolders&) = delete;

  bool made() const { return made_; }
  /// The places made, by name: {"tmpfs", folder}, then {"disk", folder}.
  const std::vector<std::pair<std::string, std::filesystem::path>>& places() const { return places_; }

 private:
  std::vector<std::pair<std::string, std::filesystem::path>> places_;
  bool made_ = true;
};
