// TDLib's JSON interface as the client reaches it: a seam over the five C functions of libtdjson
// (platform/tdjson_c.h), so that tests can play TDLib's side.
#pragma once

#include <functional>

#include "platform/tdjson_c.h"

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
