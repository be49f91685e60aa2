// What an edit of a kept post comes to (SIGNAL_EDITS): the /open the rules make of the post's
// new text, held against the /open kept for it. A corrected post that gave none gives its /open;
// a moved stop-loss or first target gives the /update that moves it; anything else is said, and
// carried by no command.
#pragma once

#include <string>
#include <string_view>

#include "intake/kept_posts.h"

/// The outcome of one edit.
struct EditVerdict {
  enum class Command { none, open, update };
  Command command = Command::none;
  std::string line;         ///< the command to write, as the rules make it
  bool said = false;        ///< the edit is told on the console (its line, and `why`)
  std::string why;          ///< "not written: ...", "not carried: ..." or "", without its indent
};

/// The verdict on an edit of `kept` whose new text makes the /open `made` ("" for none), for
/// the post's trade id `trade_id`.
EditVerdict judge_edit(const KeptPost& kept, std::string_view made, std::string_view trade_id);
