/*
 * Runs the bench programs' benchmarks with Google Benchmark. The flags are taken first. The runs
 * then report through a reporter that passes everything to the display reporter, while it counts
 * runs with figures and notes each failure. run_benchmarks returns 1 when no benchmark matched the
 * filter or any run failed. BenchFolders makes a fresh folder on tmpfs and on disk, each under a
 * base from an environment variable or a default, and removes both at its end.
 */
#include "bench/benchmark_run.h"

#include <benchmark/benchmark.h>

#include "testing/test_folder.h"

#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

// The reporter the flags chose, with a note of each run that gave no figure.
class NotingReporter final : public benchmark::BenchmarkReporter {
 public:
  // Google Benchmark keeps the reporter it makes for the flags; it is not this one's to free.
  explicit NotingReporter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}

  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred)
        failures.push_back(run.benchmark_name() + " measured nothing: " + run.error_message);
      else
        ++measured;
    }
    shown_->ReportRuns(runs);
  }

  void Finalize() override { shown_->Finalize(); }

  std::vector<std::string> failures;
  std::size_t measured = 0;

 private:
  benchmark::BenchmarkReporter* shown_;
};

}  // namespace

// The run then reports error_occurred, so NotingReporter notes it and run_benchmarks returns 1.
void measured_nothing(benchmark::State& state, const std::string& why) { state.SkipWithError(why.c_str()); }

bool take_benchmark_flags(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // True only when no argument is left over once Google Benchmark has taken its own flags.
  return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

int run_benchmarks(const char* program) {
  NotingReporter reporter(benchmark::CreateDefaultDisplayReporter());
  // The count of benchmarks that matched the filter; 0 means nothing ran at all.
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (ran == 0) {
    std::cerr << program << ": no benchmark matches --benchmark_filter=" << benchmark::GetBenchmarkFilter()
              << "; nothing was measured\n";
    return 1;
  }
  if (!reporter.failures.empty()) {
    std::cerr << program << ": " << reporter.failures.front();
    // With 3 failures, the first is printed and then "(and 2 more without figures)".
    if (reporter.failures.size() > 1) std::cerr << " (and " << reporter.failures.size() - 1 << " more without figures)";
    std::cerr << "\n";
    return 1;
  }
  return 0;
}

BenchFolders::BenchFolders(const char* program, const char* tmpfs_variable, const char* disk_variable) {
  namespace fs = std::filesystem;
  for (const auto& [name, variable] : {std::pair{"tmpfs", tmpfs_variable}, std::pair{"disk", disk_variable}}) {
    const char* given = std::getenv(variable);
    // An unset or empty variable falls back to /dev/shm for tmpfs and to the current folder for
    // disk.
    const fs::path base = given != nullptr && *given != '\0' ? fs::path(given)
                          : std::string_view(name) == "tmpfs" ? fs::path("/dev/shm")
                                                               : fs::current_path();
    try {
      places_.emplace_back(name, fresh_test_folder(program, base));
    } catch (const fs::filesystem_error& failure) {
      std::cerr << program << ": cannot make a folder in " << base << " (" << variable << "): " << failure.code().message() << "\n";
      // When the disk folder fails, the tmpfs folder already made stays in places_, and the
      // destructor removes it.
      made_ = false;
      return;
    }
  }
}

BenchFolders::~BenchFolders() {
  for (const auto& place : places_) {
    // Errors are ignored, so one folder that cannot be removed neither stops the rest nor throws
    // from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(place.second, ignored);
  }
}
