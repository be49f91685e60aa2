// SHA-256 in base64, for the hash by which the review page's Content-Security-Policy allows its
// own style and script: nettle's on Linux, Windows' own (CNG) on Windows, so that the Windows
// programs need no library beyond Windows' DLLs.
#pragma once

#include <string>
#include <string_view>

/// The SHA-256 digest of `data`, in base64 with padding, as a CSP source "'sha256-...'" takes it.
std::string sha256_base64(std::string_view data);
