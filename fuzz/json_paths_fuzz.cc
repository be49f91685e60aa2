// Fuzzes the recording readers' quick way through JSON (simdjson) against nlohmann-json alone,
// on arbitrary bytes: both must yield the same messages, field for field, tell the same facts,
// and stop with the same error, byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/recording_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string fast = recording_reading(input, JsonParsing::fast);
  const std::string general = recording_reading(input, JsonParsing::general);
  if (fast != general) {
    std::fprintf(stderr, "the two ways through JSON differ:\n--- simdjson first:\n%s\n--- nlohmann-json alone:\n%s\n", fast.c_str(),
                 general.c_str());
    std::abort();
  }
  return 0;
}
