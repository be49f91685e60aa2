// The end of every Google Benchmark program of bench/: a bench that measured nothing says why in
// one line and fails, so that a bench that rots is noticed instead of printing an empty table.
#pragma once

#include <string>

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
