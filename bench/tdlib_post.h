// What the live benches hand out: a channel's signal post in an updateNewMessage as TDLib 1.8.67
// writes it, sender, entities, interaction info and all, so that the client's quick reading of an
// update meets every field it meets from the real library; a member's message in a group, the
// chatter of the chats that no slot watches; and a text the account sends itself, the reader's
// notifications to its Saved Messages.
#pragma once

#include <cstdint>
#include <string>

/// The update of post `message_id` (TDLib's id) of the channel chat `chat_id`, dated `date`
/// (seconds since the Unix epoch), for the TDLib instance `client_id`.
inline std::string tdlib_post_update(std::int64_t chat_id, std::int64_t message_id, std::int64_t date, int client_id) {
  const std::string chat = std::to_string(chat_id);
  return R"({"@type":"updateNewMessage","message":{"@type":"message","id":)" + std::to_string(message_id) +
         R"(,"sender_id":{"@type":"messageSenderChat","chat_id":)" + chat + R"(},"chat_id":)" + chat +
         R"(,"sending_state":null,"scheduling_state":null,"is_outgoing":false,"is_pinned":false,"is_from_offline":false,)"
         R"("can_be_saved":true,"has_timestamped_media":true,"is_channel_post":true,"is_paid_star_suggested_post":false,)"
         R"("is_paid_ton_suggested_post":false,"contains_unread_mention":false,"date":)" + std::to_string(date) +
         R"(,"edit_date":0,"forward_info":null,"import_info":null,"interaction_info":{"@type":"messageInteractionInfo",)"
         R"("view_count":1,"forward_count":0,"reply_info":null,"reactions":null},"unread_reactions":[],"fact_check":null,)"
         R"("suggested_post_info":null,"reply_to":null,"topic_id":null,"self_destruct_type":null,"self_destruct_in":0.0,)"
         R"("auto_delete_in":0.0,"via_bot_user_id":0,"sender_business_bot_user_id":0,"sender_boost_count":0,)"
         R"("paid_message_star_count":0,"author_signature":"Signals Desk","media_album_id":"0","effect_id":"0",)"
         R"("restriction_info":null,"summary_language_code":"","content":{"@type":"messageText","text":{"@type":"formattedText",)"
         R"("text":"🔥 EURUSD | SELL LIMIT @ 1.0900\nSL 1.0950\nTP1 1.0850\nTP2 1.0800\nTP3 1.0750\n\nRisk 1% per trade",)"
         R"("entities":[{"@type":"textEntity","offset":3,"length":6,"type":{"@type":"textEntityTypeBold"}},)"
         R"({"@type":"textEntity","offset":12,"length":10,"type":{"@type":"textEntityTypeBold"}},)"
         R"({"@type":"textEntity","offset":56,"length":6,"type":{"@type":"textEntityTypeItalic"}}]},)"
         R"("link_preview":null,"link_preview_options":null},"reply_markup":null},"@client_id":)" + std::to_string(client_id) + "}";
}

/// The update of message `message_id` (TDLib's id) that user `user_id` wrote in the group chat
/// `chat_id` (a supergroup's or a basic group's), dated `date`, for the TDLib instance
/// `client_id`. `text` and `entities` are JSON already (a string and an array of textEntity);
/// `reply_to` is JSON too, "null" or a messageReplyToMessage.
inline std::string tdlib_chatter_update(std::int64_t chat_id, std::int64_t message_id, std::int64_t user_id, std::int64_t date,
                                        const std::string& text, const std::string& entities, const std::string& reply_to,
                                        int client_id) {
  return R"({"@type":"updateNewMessage","message":{"@type":"message","id":)" + std::to_string(message_id) +
         R"(,"sender_id":{"@type":"messageSenderUser","user_id":)" + std::to_string(user_id) + R"(},"chat_id":)" +
         std::to_string(chat_id) +
         R"(,"sending_state":null,"scheduling_state":null,"is_outgoing":false,"is_pinned":false,"is_from_offline":false,)"
         R"("can_be_saved":true,"has_timestamped_media":true,"is_channel_post":false,"is_paid_star_suggested_post":false,)"
         R"("is_paid_ton_suggested_post":false,"contains_unread_mention":false,"date":)" + std::to_string(date) +
         R"(,"edit_date":0,"forward_info":null,"import_info":null,"interaction_info":null,"unread_reactions":[],"fact_check":null,)"
         R"("suggested_post_info":null,"reply_to":)" + reply_to +
         R"(,"topic_id":null,"self_destruct_type":null,"self_destruct_in":0.0,)"
         R"("auto_delete_in":0.0,"via_bot_user_id":0,"sender_business_bot_user_id":0,"sender_boost_count":0,)"
         R"("paid_message_star_count":0,"author_signature":"","media_album_id":"0","effect_id":"0",)"
         R"("restriction_info":null,"summary_language_code":"","content":{"@type":"messageText","text":{"@type":"formattedText",)"
         R"("text":)" + text + R"(,"entities":)" + entities +
         R"(},"link_preview":null,"link_preview_options":null},"reply_markup":null},"@client_id":)" + std::to_string(client_id) + "}";
}

/// The message object (not an update) of text `text` (JSON already, a string) that the account
/// `user_id` sends to its own Saved Messages (the private chat whose id is the user's), as TDLib
/// writes it while sending (`sending_state` a messageSendingStatePending) and once sent ("null"),
/// scheduled when `scheduling_state` is a messageSchedulingStateSendAtDate rather than "null".
inline std::string tdlib_own_message(std::int64_t user_id, std::int64_t message_id, std::int64_t date, const std::string& text,
                                     const std::string& sending_state, const std::string& scheduling_state) {
  const std::string user = std::to_string(user_id);
  return R"({"@type":"message","id":)" + std::to_string(message_id) + R"(,"sender_id":{"@type":"messageSenderUser","user_id":)" +
         user + R"(},"chat_id":)" + user + R"(,"sending_state":)" + sending_state + R"(,"scheduling_state":)" + scheduling_state +
         R"(,"is_outgoing":true,"is_pinned":false,"is_from_offline":false,)"
         R"("can_be_saved":true,"has_timestamped_media":true,"is_channel_post":false,"is_paid_star_suggested_post":false,)"
         R"("is_paid_ton_suggested_post":false,"contains_unread_mention":false,"date":)" + std::to_string(date) +
         R"(,"edit_date":0,"forward_info":null,"import_info":null,"interaction_info":null,"unread_reactions":[],"fact_check":null,)"
         R"("suggested_post_info":null,"reply_to":null,"topic_id":null,"self_destruct_type":null,"self_destruct_in":0.0,)"
         R"("auto_delete_in":0.0,"via_bot_user_id":0,"sender_business_bot_user_id":0,"sender_boost_count":0,)"
         R"("paid_message_star_count":0,"author_signature":"","media_album_id":"0","effect_id":"0",)"
         R"("restriction_info":null,"summary_language_code":"","content":{"@type":"messageText","text":{"@type":"formattedText",)"
         R"("text":)" + text + R"(,"entities":[]},"link_preview":null,"link_preview_options":null},"reply_markup":null})";
}
