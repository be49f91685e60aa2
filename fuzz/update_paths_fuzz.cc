// Fuzzes the client's quick way through a new message's update (one pass, keeping only what the
// client reads) against a full parse with nlohmann-json: on arbitrary bytes after an
// updateNewMessage's start, the client must read the same from both.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/update_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw = R"({"@type":"updateNewMessage",)" + std::string(reinterpret_cast<const char*>(data), size);
  const update_reading::BothWays read = update_reading::both_ways(raw);
  if (read.quick != read.full) {
    std::fprintf(stderr, "the two ways through an update differ:\n--- quick:\n%s\n--- full:\n%s\n", read.quick.c_str(),
                 read.full.c_str());
    std::abort();
  }
  return 0;
}
