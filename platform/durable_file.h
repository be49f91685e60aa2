// A small file replaced whole so that a kill or a power loss at any moment leaves either the old
// content or the new one, never a mix, as the kept marks need it: a new file, flushed, renamed
// over the old one (durable_file_win32.cc replaces with MoveFileEx), the folder flushed.
#pragma once

#include <string>
#include <string_view>

/// The file that write_file_durably writes first, beside `path`: `path` with ".new" appended.
/// One left behind by a kill is stale; the next write replaces it.
std::string staging_path(const std::string& path);

/// Writes `content` into a new file beside `path` (readable and writable by the user only),
/// flushes it to the disk, renames it over `path` in one step and flushes the folder, so that
/// the rename itself outlives a power loss. Throws std::runtime_error naming the file, the step
/// and the system's reason when any step fails; `path` then still holds what it held before.
void write_file_durably(const std::string& path, std::string_view content);
