// TDLib's C interface: the five functions of libtdjson that the reader uses, as TDLib declares
// them. The lowest layer: platform/ finds the library, messaging/ speaks through it.
#pragma once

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
