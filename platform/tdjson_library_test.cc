#include "platform/tdjson_library.h"

#include <gtest/gtest.h>

#include <string>

// The library found is TDLib's, of the version the build was configured with: on Windows this
// is tdjson.dll loaded from beside the test program.
TEST(TdJsonLibrary, AnswersWithTheVersionOfThePackage) {
  const TdJsonLibrary& library = tdjson_library();
  ASSERT_NE(library.execute, nullptr);
  const char* answer = library.execute(R"({"@type":"getOption","name":"version"})");
  ASSERT_NE(answer, nullptr);
  EXPECT_NE(std::string(answer).find(std::string(R"("value":")") + TDLIB_VERSION + '"'), std::string::npos) << answer;
  EXPECT_EQ(&tdjson_library(), &library);  // loaded once
}
