/*
 * Fills the TdJson seam from the loaded library's function pointers, in field order.
 */
#include "messaging/td_json.h"

#include "platform/tdjson_library.h"

TdJson real_td_json() {
  const TdJsonLibrary& library = tdjson_library();
  return TdJson{library.create_client_id, library.send, library.receive, library.execute, library.set_log_message_callback};
}
