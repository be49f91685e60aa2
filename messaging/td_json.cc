#include "messaging/td_json.h"

TdJson real_td_json() {
  return TdJson{td_create_client_id, td_send, td_receive, td_execute, td_set_log_message_callback};
}
