/*
 * Hashes with nettle's SHA-256 and encodes the 32-byte digest with nettle's base64 encoder,
 * padding included.
 */
#include "platform/sha256.h"

#include <cstdint>

#include <nettle/base64.h>
#include <nettle/sha2.h>

std::string sha256_base64(std::string_view data) {
  sha256_ctx hash;
  sha256_init(&hash);
  sha256_update(&hash, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&hash, sizeof digest, digest);

  // Sized for the update's output plus the final flush, then cut to the bytes actually written.
  std::string out(BASE64_ENCODE_LENGTH(sizeof digest) + BASE64_ENCODE_FINAL_LENGTH, '\0');
  base64_encode_ctx encoding;
  base64_encode_init(&encoding);
  std::size_t size = base64_encode_update(&encoding, out.data(), sizeof digest, digest);
  size += base64_encode_final(&encoding, out.data() + size);
  out.resize(size);
  return out;
}
