// A TDLib message as the client keeps it between its arrival and its hand-over: only the fields
// the client reads, in a record of its own rather than a JSON tree, so that a new message on the
// live path touches a few cache lines instead of a node per field. Each field holds what the
// client's reading of the full object gives (translation.h: td_message), absent fields their zero.
#pragma once

#include <cstdint>
#include <string>

struct TdMessage {
  std::int64_t id = 0;
  std::int64_t chat_id = 0;
  std::int64_t date = 0;
  bool scheduled = false;    ///< a scheduling state is set: no post yet
  std::string content_type;  ///< the content's "@type"
  std::string text;          ///< a text message's text, a media message's caption, or ""
  std::int64_t supergroup_id = 0;   ///< the content's, of a messageChatUpgradeTo
  std::int64_t basic_group_id = 0;  ///< the content's, of a messageChatUpgradeFrom
  bool replies_to_message = false;  ///< reply_to is a messageReplyToMessage
  std::int64_t reply_chat_id = 0;   ///< the chat that reply_to names
};
