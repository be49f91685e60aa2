/*
 * Folds TDLib's authorization and connection updates into a SessionState and reads it back.
 * apply_session_update is the only writer here. Once authorizationStateClosed sets closed, nothing
 * here clears it, and it keeps connected false for every later connection update.
 */
#include "messaging/session_state.h"

#include "messaging/td_objects.h"

using nlohmann::json;

bool apply_session_update(SessionState& state, const json& update) {
  const std::string_view type = type_view(update);
  if (type == "updateAuthorizationState") {
    // A missing field stores an empty object rather than keeping the previous state.
    state.authorization = update.value("authorization_state", json::object());
    // The serial grows even when the new state equals the old one.
    ++state.authorization_serial;
    if (type_of(state.authorization) == "authorizationStateClosed") {
      state.closed = true;
      state.connected = false;
    }
    return true;
  }
  if (type == "updateConnectionState") {
    state.connection = type_of(update.value("state", json::object()));
    // A closed instance has no link, whatever a late update says.
    state.connected = !state.closed && (state.connection == "connectionStateReady" || state.connection == "connectionStateUpdating");
    return true;
  }
  return false;
}

std::string authorization_type(const SessionState& state) { return type_of(state.authorization); }

bool is_closing(const SessionState& state) {
  const std::string type = authorization_type(state);
  return type == "authorizationStateLoggingOut" || type == "authorizationStateClosing";
}

std::string describe_connection(const std::string& state) {
  if (state == "connectionStateWaitingForNetwork") return "waiting for the network";
  if (state == "connectionStateConnectingToProxy") return "connecting to the proxy";
  if (state == "connectionStateConnecting") return "connecting";
  if (state == "connectionStateUpdating") return "updating";
  if (state == "connectionStateReady") return "ready";
  // Covers any unknown state and the empty string held before the first connection update.
  return "not connected yet";
}
