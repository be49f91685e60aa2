// The state of a TDLib session as its updates describe it: the authorization and the link.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

/// What the client knows of its session from TDLib's updates.
struct SessionState {
  nlohmann::json authorization;  ///< the latest authorizationState object; null before the first
  std::uint64_t authorization_serial = 0;  ///< counts authorization updates, so a repeated state is seen anew
  std::string connection;        ///< the latest connectionState's @type; "" before the first
  bool connected = false;        ///< the link stands: Ready or Updating
  bool closed = false;           ///< TDLib closed the instance (authorizationStateClosed)
};

/// Applies `update` to `state` when it is an updateAuthorizationState or updateConnectionState;
/// returns false, changing nothing, for any other object.
bool apply_session_update(SessionState& state, const nlohmann::json& update);

/// The authorization state's @type ("authorizationStateReady"...), "" before the first.
std::string authorization_type(const SessionState& state);

/// True while TDLib logs out or closes: no answer will come any more but errors, then Closed.
bool is_closing(const SessionState& state);

/// The link's state in words, for reports: "ready", "connecting", "waiting for the network"...
std::string describe_connection(const std::string& connection_state);
