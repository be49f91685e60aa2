// TDLib's JSON interface: the five C functions of libtdjson that the client uses, and a seam
// over them so that tests can play TDLib's side.
#pragma once

#include <functional>

extern "C" {
/// Returns an identifier for a new TDLib instance; the instance starts with the first request.
int td_create_client_id();
/// Sends a JSON-serialized request to the instance `client_id`.
void td_send(int client_id, const char* request);
/// Waits up to `timeout` seconds for an update or an answer of any instance; null when none.
/// The text stays valid until the next td_receive or td_execute on the same thread.
const char* td_receive(double timeout);
/// Runs one of the few synchronous requests (log settings among them); returns its answer.
const char* td_execute(const char* request);
/// Called with TDLib's own log messages; level 0 fatal, 1 error, 2 warning, higher is chatter.
typedef void (*td_log_message_callback_ptr)(int verbosity_level, const char* message);
/// Routes TDLib's log messages up to `max_verbosity_level` to `callback`.
void td_set_log_message_callback(int max_verbosity_level, td_log_message_callback_ptr callback);
}

/// The JSON interface as the client reaches it. Every call goes through here, never to the C
/// functions directly, so a stand-in can answer instead of TDLib.
struct TdJson {
  std::function<int()> create_client_id;                                  ///< td_create_client_id
  std::function<void(int client_id, const char* request)> send;           ///< td_send
  std::function<const char*(double timeout)> receive;                     ///< td_receive
  std::function<const char*(const char* request)> execute;                ///< td_execute
  std::function<void(int max_verbosity_level, td_log_message_callback_ptr callback)>
      set_log_message_callback;                                           ///< td_set_log_message_callback
};

/// The real libtdjson functions. Throws std::runtime_error with one line when the library cannot
/// be had (on Windows, where it is loaded at run time: see platform/tdjson_library.h).
TdJson real_td_json();
