// The progress indicator of a long replay: one line on standard error, rewritten in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

struct Progress {
  std::ifstream* file = nullptr;  ///< null: no indicator
  std::uintmax_t size = 0;
  int percent = -1;               ///< of the file read, as last asked
  bool on_screen = false;
};

/// An indicator only for a large file whose replay is watched on a terminal; when standard
/// output goes to the same terminal its console lines already show the replay moving on.
Progress progress_for(const std::string& path, std::ifstream& file);

/// Shows the indicator again (after clear_progress), if it has a figure.
void draw_progress(Progress& progress);

/// Takes the indicator off the screen, so that other lines can be written.
void clear_progress(Progress& progress);

/// Asks for the file position now and then and redraws the indicator when the figure changed.
void update_progress(Progress& progress, std::size_t messages_read);
