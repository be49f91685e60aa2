// The gap filled: the messages of a watched chat that were posted after its kept mark, read
// back from the chat's history, for when TDLib did not deliver them as updates (a long
// absence, a hard stop).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

/// Sends one TDLib request and returns its answer, which may be an "error" object (the client's
/// ask: it waits, and asks again after a 429 while its patience lasts). `what` names the request
/// in the client's failures.
using TdRequest = std::function<nlohmann::json(const nlohmann::json& query, const std::string& what)>;

/// What a fill found.
struct FilledGap {
  /// The chat's messages newer than the mark, oldest first, as TDLib's message objects.
  std::vector<nlohmann::json> messages;
  /// Why the history could not be had (TDLib refused a page, or answered with something else
  /// than messages); "" when it could. The messages are then empty: a gap is handed over whole
  /// or not at all, so that nothing older follows something newer.
  std::string error;
};

/// Reads the messages of `chat_id` newer than `mark` (a message id; 0 for the chat's start)
/// with getChatHistory, newest first, 100 a request: from the newest message on, then each time
/// from the oldest one received. TDLib may answer with fewer (the locally known ones first); the
/// pages go on until one holds a message at or below the mark (also when the mark's own message
/// was deleted) or is empty (the chat's start). A refused page comes back as the error; the
/// ClientErrors of `ask` (a time-out, a stop, the link lost) pass through.
FilledGap fill_gap(const TdRequest& ask, std::int64_t chat_id, std::int64_t mark);
