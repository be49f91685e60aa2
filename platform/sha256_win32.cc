/*
 * Hashes with Windows' CNG: an algorithm provider is opened, a hash object is made from it, the
 * data is fed in pieces, and the 32-byte digest is base64-encoded here. The two handle holders
 * close their handles on every way out, also when check throws.
 */
#include "platform/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

// Closes a CNG handle when the hash is done or has failed.
struct AlgorithmHandle {
  BCRYPT_ALG_HANDLE handle = nullptr;
  ~AlgorithmHandle() {
    if (handle != nullptr) BCryptCloseAlgorithmProvider(handle, 0);
  }
};
struct HashHandle {
  BCRYPT_HASH_HANDLE handle = nullptr;
  ~HashHandle() {
    if (handle != nullptr) BCryptDestroyHash(handle);
  }
};

// Any failed NTSTATUS throws, naming the step and the status as an unsigned number.
void check(NTSTATUS status, const char* step) {
  if (!BCRYPT_SUCCESS(status))
    throw std::runtime_error(std::string("Windows' SHA-256 failed in ") + step + " (status " +
                             std::to_string(static_cast<unsigned long>(status)) + ")");
}

// Standard base64 with padding, as nettle's base64_encode gives it on Linux.
std::string base64(const std::uint8_t* data, std::size_t size) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes gives four characters: 32 bytes make 11 groups, 44
  // characters.
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const std::size_t left = size - i;
    const std::uint32_t group = static_cast<std::uint32_t>(data[i]) << 16 |
                                (left > 1 ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0u) |
                                (left > 2 ? static_cast<std::uint32_t>(data[i + 2]) : 0u);
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    // A last group of one byte ends in "==", of two bytes in "="; a 32-byte digest leaves two
    // bytes, so one "=".
    out += left > 1 ? alphabet[group >> 6 & 63] : '=';
    out += left > 2 ? alphabet[group & 63] : '=';
  }
  return out;
}

}  // namespace

std::string sha256_base64(std::string_view data) {
  AlgorithmHandle algorithm;
  check(BCryptOpenAlgorithmProvider(&algorithm.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0), "BCryptOpenAlgorithmProvider");
  HashHandle hash;
  check(BCryptCreateHash(algorithm.handle, &hash.handle, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
  // BCryptHashData takes at most a ULONG at a time.
  for (std::size_t done = 0; done < data.size();) {
    // Pieces of at most 2^30 bytes fit a ULONG; empty data skips the loop and the hash of nothing
    // is finished.
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(data.size() - done, 1u << 30));
    check(BCryptHashData(hash.handle, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + done)), part, 0),
          "BCryptHashData");
    done += part;
  }
  std::uint8_t digest[32];
  check(BCryptFinishHash(hash.handle, digest, sizeof digest, 0), "BCryptFinishHash");
  return base64(digest, sizeof digest);
}
