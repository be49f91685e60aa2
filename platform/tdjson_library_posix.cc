/*
 * Hands out TDLib's JSON functions as linked in; no library is loaded at run time.
 */
#include "platform/tdjson_library.h"

#include "platform/tdjson_c.h"

const TdJsonLibrary& tdjson_library() {
  // Built once, on the first call.
  static const TdJsonLibrary linked{td_create_client_id, td_send, td_receive, td_execute, td_set_log_message_callback};
  return linked;
}

const char* newer_tdlib_advice() {
  return "move the reader's TDLib to a newer release (docs/architecture.md says how), then build it again";
}
