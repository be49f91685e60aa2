// A small file rewritten in place: created or truncated, written in one write, closed. The
// reading side polls that very file, so there is no temporary file and no rename.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Why a write in place failed: the step ("create", "write" or "close") and the system's reason
/// in words (empty when the system gave none).
struct InPlaceFailure {
  const char* step;
  std::string reason;
};

/// Creates the file at `path` (UTF-8) or truncates it, writes `bytes` in one write and closes
/// it; nothing when that worked. On Windows the file is opened with every sharing, so that a
/// reader may open it at the same moment, and while another program holds it without sharing,
/// or is deleting it, the open is tried again every few milliseconds for up to a second.
std::optional<InPlaceFailure> write_in_place(const std::string& path, std::string_view bytes);

/// True when the file at `path` (UTF-8) exists and holds at least one byte; false when it is
/// missing or empty. Looks at nothing but the file's existence and size. A file whose state
/// cannot be learnt (on Windows, one whose deletion is pending may refuse the look) counts as
/// holding nothing: the next write then waits for it, or says what is wrong with it.
bool holds_bytes(const std::string& path);
