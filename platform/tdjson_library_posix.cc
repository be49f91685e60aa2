#include "platform/tdjson_library.h"

#include "messaging/td_json.h"

const TdJsonLibrary& tdjson_library() {
  static const TdJsonLibrary linked{td_create_client_id, td_send, td_receive, td_execute, td_set_log_message_callback};
  return linked;
}
