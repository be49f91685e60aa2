/*
 * Reads back a chat's messages newer than a mark by paging getChatHistory newest first, each page
 * starting at the oldest id the previous page held, and returns them oldest first. A refused,
 * malformed or non-advancing page turns the whole result into an error with no messages.
 */
#include "messaging/gap_fill.h"

#include <algorithm>
#include <utility>

#include "messaging/td_objects.h"
#include "settings.h"

using nlohmann::json;

namespace {

FilledGap failed(std::int64_t chat_id, const std::string& why) {
  return {{}, "the history of chat " + std::to_string(chat_id) + " could not be read: " + why};
}

}  // namespace

FilledGap fill_gap(const TdRequest& ask, std::int64_t chat_id, std::int64_t mark) {
  std::vector<json> newer;  // newest first, as the pages come
  std::int64_t from = 0;
  while (true) {
    json page = ask({{"@type", "getChatHistory"},
                     {"chat_id", chat_id},
                     {"from_message_id", from},
                     {"offset", 0},
                     {"limit", tdlib_page},
                     {"only_local", false}},
                    "the history of a watched chat");
    if (is_error(page)) return failed(chat_id, error_text(page));
    const auto messages = page.find("messages");
    if (type_of(page) != "messages" || messages == page.end() || !messages->is_array())
      return failed(chat_id, "TDLib answered with \"" + type_of(page) + "\" instead of messages");
    if (messages->empty()) break;  // the chat's start
    bool reached_mark = false;
    // With from at 0, the first id seen becomes the oldest; after that, oldest only shrinks.
    std::int64_t oldest = from;
    for (json& message : *messages) {
      const std::int64_t id = integer(message, "id");
      if (id <= 0) return failed(chat_id, "a message without an id");
      // A page that is not older than its start would make the loop ask for the same page forever.
      if (from != 0 && id >= from) return failed(chat_id, "TDLib answered with messages that are not older than message " +
                                                             std::to_string(from));
      oldest = oldest == 0 ? id : std::min(oldest, id);
      if (id <= mark)
        reached_mark = true;
      else
        newer.push_back(std::move(message));
    }
    // With mark 0, no id can reach it, since ids are above 0, so paging ends only at an empty
    // page.
    if (reached_mark) break;
    from = oldest;
  }
  std::reverse(newer.begin(), newer.end());
  // The pages are newest first each; sorting guards the order should one hold them otherwise.
  std::stable_sort(newer.begin(), newer.end(),
                   [](const json& a, const json& b) { return integer(a, "id") < integer(b, "id"); });
  return {std::move(newer), ""};
}
