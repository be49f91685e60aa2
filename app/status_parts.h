// The facts of the reader's state, which the service's status line (service_status.h) and the
// console window's title (window_title.h) each show in their own form.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// Kinds of trouble, heaviest first: the status line shows the heaviest one there is.
enum class Trouble { signal_file, membership, flood_wait };

/// Where the reader stands with Telegram.
enum class Link {
  starting,      ///< before the first connection
  connected,
  reconnecting,
  logged_out,    ///< the run ended because a person must log in (exit status 3)
};

/// The facts. A new fact: a field here, and its part in status_line and in window_title.
struct StatusParts {
  Link link = Link::starting;
  std::string since;                      ///< when the link came or went (a time stamp); "" while starting
  std::vector<std::string> channels;      ///< the watched channels' names, slot 1 first
  std::string last_command;               ///< "LINE at T in slot N", "" before the first
  /// "waiting for the expert to take slot 1's command (12 s)", "" while no slot waits
  std::string expert_wait;
  std::string trouble;                    ///< the heaviest trouble's text, "" for none
  std::optional<Trouble> trouble_kind;    ///< the heaviest trouble's kind, none for none
  int commands_today = 0;                 ///< commands written since the local day began
};
