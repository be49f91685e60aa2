/*
 * Shows how far a long replay has read. progress_for turns the indicator on only for a large file.
 * update_progress samples the file position every progress_every messages and redraws only when
 * the figure changes. clear_progress and draw_progress take the line off the screen and put it
 * back around other output.
 */
#include "replay/progress.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/console.h"

namespace {

// Smaller files replay in a blink; a progress indicator would only flicker.
constexpr std::uintmax_t progress_from_size = std::uintmax_t{16} << 20;
// How often the file position is asked for, in messages.
constexpr std::size_t progress_every = 512;

}  // namespace

Progress progress_for(const std::string& path, std::ifstream& file) {
  if (path == "-" || !is_terminal(stderr) || is_terminal(stdout)) return {};
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // A file whose size cannot be asked simply gets no indicator.
  if (error || size < progress_from_size) return {};
  return {&file, size};
}

void draw_progress(Progress& progress) {
  if (progress.percent < 0) return;
  std::cerr << "\rreplaying: " << progress.percent << "% " << std::flush;
  progress.on_screen = true;
}

void clear_progress(Progress& progress) {
  if (!progress.on_screen) return;
  std::cerr << "\r               \r" << std::flush;
  progress.on_screen = false;
}

void update_progress(Progress& progress, std::size_t messages_read) {
  if (!progress.file || messages_read % progress_every != 0 || !progress.file->good()) return;
  const std::streamoff at = progress.file->tellg();
  if (at < 0) return;
  // Multiplies before dividing so that integer division keeps the figure: 8 MiB read of 32 MiB
  // gives 25.
  const int percent = static_cast<int>(static_cast<std::uintmax_t>(at) * 100 / progress.size);
  if (percent == progress.percent && progress.on_screen) return;
  progress.percent = percent;
  draw_progress(progress);
}
