#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

TEST(Sha256, MatchesTheStandardsVectorsAndTheBlockEdges) {
  struct Case {
    std::string data;
    const char* digest;
  };
  const Case cases[] = {
      // FIPS 180-2's examples, in base64
      {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
      {std::string(1000000, 'a'), "zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA="},
      // where the length no longer fits the last block, and a whole block
      {std::string(55, 'x'), "1eKFaDzU78AtAhpcYgFGlJWJAQBdb3HongmJ+sd+QHI="},
      {std::string(56, 'x'), "BMJiYTcO51QVSdFt7jIMcj4/0UZx5moJmv4KN3wWiI4="},
      {std::string(64, 'x'), "fOEAlx9k5wAej+WlGXPs3+HO1Cvv5+6NX9YhlQa1OTw="},
  };
  for (const Case& c : cases) EXPECT_EQ(sha256_base64(c.data), c.digest) << c.data.size() << " bytes";
}
