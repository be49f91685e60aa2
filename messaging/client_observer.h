// What the live client tells while it works, for the service's status: each wait for TDLib and
// the troubles that the status shows.
#pragma once

#include <string>

/// The client's troubles that the status shows.
enum class ClientTrouble {
  membership,  ///< a watched chat the account is not in
  flood_wait,  ///< a handling's request waits for Telegram's flood control
};

/// Hears the live client's waits and troubles. Each call does nothing unless overridden.
class ClientObserver {
 public:
  virtual ~ClientObserver() = default;
  /// The client is about to wait for TDLib: the run, a fetch, a start's waits.
  virtual void waiting() {}
  /// A trouble of `kind` began (`text` says it) or, with an empty text, is over.
  virtual void trouble(ClientTrouble /*kind*/, const std::string& /*text*/) {}
};
