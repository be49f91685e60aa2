// Runs a fuzz target's inputs without instrumentation and reports the slowest one, so that a
// message taking too long shows up in plain figures: time-corpus DIR...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::size_t count = 0;
  double total_ms = 0, slowest_ms = 0;
  std::string slowest;
  for (int i = 1; i < argc; ++i) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
      const auto start = std::chrono::steady_clock::now();
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      ++count;
      total_ms += ms;
      if (ms > slowest_ms) {
        slowest_ms = ms;
        slowest = entry.path().string() + " (" + std::to_string(bytes.size()) + " bytes)";
      }
    }
  }
  std::printf("%zu inputs, mean %.3f ms, slowest %.3f ms: %s\n", count, count ? total_ms / double(count) : 0.0,
              slowest_ms, slowest.c_str());
  return 0;
}
