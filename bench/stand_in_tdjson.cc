// A stand-in for TDLib's JSON library, for bench/live_process_bench.sh and bench/flood_bench.sh
// (Linux: inotify). The reader and a minimal client (bench/live_process_minimal.cc) load it in
// place of libtdjson, found first through LD_LIBRARY_PATH under the name they need. It plays a
// session that holds a login, with the build's first watched channel, without any network: TDLib's
// parameters asked for and taken, the account ready and a member of the channel, the link standing,
// and answers to what a client asks at its start (disableProxy, openChat, loadChats, getChat...).
// Once the channel is opened it hands out posts of it, each an updateNewMessage in TDLib 1.8.67's
// own shape (bench/tdlib_post.h) with a new message id, a pause apart, and notes for each post the
// moment it handed it out and the moment the signal file was closed after it.
//
// With a flood set, the session also holds groups that no slot watches (supergroups and basic
// groups, announced at the start as TDLib announces them), whose members' messages come at a
// steady rate from the first post on, interleaved with the posts, for as long as the posts last:
// the load of a busy account, under which the posts are timed and the process's CPU time is
// taken. Each chatter message has its own time; one whose time has come goes out at once, so a
// program that falls behind meets a queue, as it would in TDLib, and the stand-in keeps its pace
// whether the program keeps up or not. Its messages are the same for every run (a fixed seed):
// text of varied length, UTF-8 beyond ASCII, entities and replies now and then.
//
// The account's own user id is announced (updateOption "my_id", as TDLib does at every start),
// and what a reader that notifies asks of its Saved Messages is answered as TDLib answers it:
// createPrivateChat with the account's id gives that chat (announced first with updateNewChat);
// sendMessage to it gives the message while it is sent (messageSendingStatePending, scheduled
// when the request schedules it), announced first with updateNewMessage (and, for the first one
// scheduled, updateChatHasScheduledMessages), and a round trip later updateMessageSendSucceeded
// with the sent message and old_message_id. A reader that asks none of it gets nothing more; a
// message to any other chat is refused ("Chat not found"). A scheduled message is not published
// when its time comes, as Telegram would publish it (which the reader would take in and leave
// alone, as its own chat's); a run of the bench's default size ends before the 30 seconds anyway.
//
// Why the figures are sound:
// - The hand-out is stamped after the stand-in's own wait for the post's turn, just before
//   td_receive returns it, so its sleep and wake-up are not counted; building the text comes
//   before the stamp too.
// - The close is the kernel's IN_CLOSE_WRITE of the signal file, read by a thread of the stand-in
//   that waits for nothing else; both stamps come from one clock in one process. The thread's
//   wake-up after the close is counted, and it is the same for both programs, so it falls out of
//   their difference, which is the figure to read.
// - The next post is handed out only once the file was closed after the last one (or 2 s went
//   by, and the post counts as lost), so one post's path never overlaps the next one's.
// - Both programs get the same bytes at the same pace, in a fresh folder on the same file system,
//   and write the file through the same call (write_signal_file).
// - In a flood, a post is stamped when it is handed out, as without one; chatter due before it
//   goes first, and how far behind its time the post was handed out is noted beside it. The
//   process's CPU time (every thread's, the stand-in's included) is read from its own clock at the
//   first hand-out after the lead-in and when the last post is done, so the window is exactly the
//   flood's; the time the stand-in spends making the chatter is noted, to be set against it.
//   Without a flood the window is the posts' alike, and a tail set runs on after it for every
//   program the same.
//
// Settings, from the environment of the program that loads it:
//   STAND_IN_TDJSON_RECORD    the record's file; without it the stand-in hands out no post
//   STAND_IN_TDJSON_POSTS     how many posts (default 100)
//   STAND_IN_TDJSON_PAUSE_MS  the pause between posts in milliseconds (default 50)
//   STAND_IN_TDJSON_FLOOD     chatter messages a second from the unwatched groups (set, even to 0,
//                             it makes a flood run: the groups are announced and the flood's lines
//                             written; unset, neither)
//   STAND_IN_TDJSON_GROUPS    how many unwatched groups in a flood run (default 200)
//   STAND_IN_TDJSON_SENT_MS   the time from a sendMessage's answer to its updateMessageSendSucceeded,
//                             Telegram's round trip, in milliseconds (default 100)
//   STAND_IN_TDJSON_TAIL_MS   how long the run goes on after the last post is done before the
//                             record is written and the CPU window closes (default 0): room for
//                             what the program does after the posts, such as notifications that
//                             wait for their pace
// The signal file watched is the first slot's, in the working folder at load time.
//
// The record, one item a line: written as "RECORD.loaded" at load time, "loaded LIBRARY by PROGRAM
// pid PID", the proof of which library a program ran on; when every post is done, RECORD itself
// (written whole, then renamed into place): "post K HANDED_NS CLOSED_NS DUE_NS" for each post
// (CLOSED_NS 0 when the file was not closed after it; DUE_NS the moment its turn came), in a flood
// run "flood RATE GROUPS SENT LATE LATEST_NS MAKING_NS" (chatter messages handed out, how many of
// them more than a millisecond behind their time, the most behind, the stand-in's time spent
// making them), "cpu WALL_NS CPU_NS" (the window's wall time and the process's CPU time over it:
// from the first hand-out after the lead-in, a flood's or a post's, to the last post done and the
// tail after it), "notification K TAKEN_NS SCHEDULED_IN TEXT" for each message sent to Saved
// Messages (when the stand-in took the request; the seconds from then to its send_date, or "-"
// when not scheduled; its text as a JSON string), "stray-closes N" (closes with no post waiting
// for one), "requests TYPE:COUNT ...", and a last line "end". A failure of the stand-in itself is
// a line "error WHY".
#include <dlfcn.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/tdlib_post.h"
#include "settings.h"

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t channel_id = idChannel1;
constexpr std::int64_t chat_id = -1000000000000 - channel_id;
// The account's own user id; its Saved Messages are the private chat of the same id.
constexpr std::int64_t own_user_id = 5550123001;
// The client's start (the run's first steps after the channel is opened) is over by then.
constexpr std::chrono::milliseconds lead_in{500};
// A post whose signal file is not closed by then counts as lost.
constexpr std::chrono::seconds give_up{2};
// A chatter message handed out later than this after its time counts as late.
constexpr std::chrono::milliseconds late_chatter{1};

std::string text_of(std::int64_t number) { return std::to_string(number); }

std::string chat_text() {
  return R"({"@type":"chat","id":)" + text_of(chat_id) +
         R"(,"type":{"@type":"chatTypeSupergroup","supergroup_id":)" + text_of(channel_id) + R"(,"is_channel":true},"title":)" +
         json(std::string(nameChannel1)).dump() + "}";
}

std::string supergroup_text() {
  return R"({"@type":"supergroup","id":)" + text_of(channel_id) +
         R"(,"date":1600000000,"status":{"@type":"chatMemberStatusMember","member_until_date":0},"member_count":1200,"is_channel":true})";
}

std::string authorization_text(const char* state, int client_id) {
  return std::string(R"({"@type":"updateAuthorizationState","authorization_state":{"@type":")") + state +
         R"("},"@client_id":)" + text_of(client_id) + "}";
}

std::string own_chat_text() {
  return R"({"@type":"chat","id":)" + text_of(own_user_id) + R"(,"type":{"@type":"chatTypePrivate","user_id":)" +
         text_of(own_user_id) + R"(},"title":"Dana Trader","has_scheduled_messages":false})";
}

std::int64_t whole_setting(const char* name, std::int64_t fallback) {
  const char* given = std::getenv(name);
  if (given == nullptr || *given == '\0') return fallback;
  char* end = nullptr;
  const long long value = std::strtoll(given, &end, 10);
  return *end == '\0' && value >= 0 ? value : fallback;
}

std::string library_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&library_path), &info) == 0 || info.dli_fname == nullptr) return "?";
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(info.dli_fname, error);
  return error ? info.dli_fname : real.string();
}

std::string program_path() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? "?" : program.string();
}

std::int64_t process_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The groups of a flood run and their members' messages. Group k is a basic group when k % 4 is
// 3, a supergroup otherwise; neither kind's ids come near a watched channel's.
class Chatter {
 public:
  explicit Chatter(std::int64_t groups) : next_id_(static_cast<std::size_t>(groups), 0) {
    for (std::size_t k = 0; k < next_id_.size(); ++k) next_id_[k] = 1000 + static_cast<std::int64_t>(k) * 37;
  }

  static bool basic(std::int64_t k) { return k % 4 == 3; }
  static std::int64_t group_id(std::int64_t k) { return basic(k) ? 4100000000 + k * 131 : 1900000000 + k * 7919; }
  static std::int64_t chat_of(std::int64_t k) { return basic(k) ? -group_id(k) : -1000000000000 - group_id(k); }

  // updateSupergroup or updateBasicGroup, then updateNewChat, of group k, as TDLib sends them.
  static std::vector<std::string> announcement(std::int64_t k, int client_id) {
    const std::string id = text_of(group_id(k)), members = text_of(40 + k * 97 % 20000);
    const std::string tail = R"(,"@client_id":)" + text_of(client_id) + "}";
    const std::string member = R"({"@type":"chatMemberStatusMember","member_until_date":0})";
    std::string group, type;
    if (basic(k)) {
      group = R"({"@type":"updateBasicGroup","basic_group":{"@type":"basicGroup","id":)" + id + R"(,"member_count":)" + members +
              R"(,"status":)" + member + R"(,"is_active":true,"upgraded_to_supergroup_id":0})";
      type = R"({"@type":"chatTypeBasicGroup","basic_group_id":)" + id + "}";
    } else {
      group = R"({"@type":"updateSupergroup","supergroup":{"@type":"supergroup","id":)" + id +
              R"(,"usernames":null,"date":1600000000,"status":)" + member + R"(,"member_count":)" + members +
              R"(,"boost_level":0,"has_automatic_translation":false,"has_linked_chat":false,"has_location":false,)"
              R"("sign_messages":false,"show_message_sender":false,"join_to_send_messages":false,"join_by_request":false,)"
              R"("is_slow_mode_enabled":false,"is_channel":false,"is_broadcast_group":false,"is_forum":false,)"
              R"("is_direct_messages_group":false,"is_administered_direct_messages_group":false,"verification_status":null,)"
              R"("has_direct_messages_group":false,"has_forum_tabs":false,"restriction_info":null,"paid_message_star_count":0,)"
              R"("has_active_stories":false,"has_unread_active_stories":false})";
      type = R"({"@type":"chatTypeSupergroup","supergroup_id":)" + id + R"(,"is_channel":false})";
    }
    const std::string chat =
        R"({"@type":"updateNewChat","chat":{"@type":"chat","id":)" + text_of(chat_of(k)) + R"(,"type":)" + type + R"(,"title":)" +
        json("Traders' lounge " + text_of(k + 1)).dump() +
        R"(,"photo":null,"accent_color_id":)" + text_of(k % 7) +
        R"(,"background_custom_emoji_id":"0","profile_accent_color_id":-1,"profile_background_custom_emoji_id":"0",)"
        R"("permissions":{"@type":"chatPermissions","can_send_basic_messages":true,"can_send_audios":true,"can_send_documents":true,)"
        R"("can_send_photos":true,"can_send_videos":true,"can_send_video_notes":true,"can_send_voice_notes":true,)"
        R"("can_send_polls":true,"can_send_other_messages":true,"can_add_link_previews":true,"can_change_info":false,)"
        R"("can_invite_users":true,"can_pin_messages":false,"can_create_topics":false},"last_message":null,"positions":[],)"
        R"("chat_lists":[],"message_sender_id":null,"block_list":null,"has_protected_content":false,"is_translatable":false,)"
        R"("is_marked_as_unread":false,"view_as_topics":false,"has_scheduled_messages":false,"can_be_deleted_only_for_self":true,)"
        R"("can_be_deleted_for_all_users":false,"can_be_reported":true,"default_disable_notification":false,"unread_count":0,)"
        R"("last_read_inbox_message_id":0,"last_read_outbox_message_id":0,"unread_mention_count":0,"unread_reaction_count":0,)"
        R"("notification_settings":{"@type":"chatNotificationSettings","use_default_mute_for":true,"mute_for":0,)"
        R"("use_default_sound":true,"sound_id":"0","use_default_show_preview":true,"show_preview":false,)"
        R"("use_default_mute_stories":true,"mute_stories":false,"use_default_story_sound":true,"story_sound_id":"0",)"
        R"("use_default_show_story_poster":true,"show_story_poster":false,"use_default_disable_pinned_message_notifications":true,)"
        R"("disable_pinned_message_notifications":false,"use_default_disable_mention_notifications":true,)"
        R"("disable_mention_notifications":false},"available_reactions":{"@type":"chatAvailableReactionsAll","max_reaction_count":11},)"
        R"("message_auto_delete_time":0,"emoji_status":null,"background":null,"theme":null,"action_bar":null,)"
        R"("business_bot_manage_bar":null,"video_chat":{"@type":"videoChat","group_call_id":0,"has_participants":false,)"
        R"("default_participant_id":null},"pending_join_requests":null,"reply_markup_message_id":0,"draft_message":null,)"
        R"("client_data":""})";
    return {group + tail, chat + tail};
  }

  // The next chatter message: a group (the first ones busier), a member, a text of one word to a
  // long paragraph, a mention's or a link's entity where it has one and bold now and then, and a
  // reply to one of the group's last messages now and then, some of them quoting.
  std::string next(int client_id) {
    const std::int64_t groups = static_cast<std::int64_t>(next_id_.size());
    const std::int64_t k = std::min(pick(groups), pick(groups));
    const std::int64_t server_id = next_id_[static_cast<std::size_t>(k)]++;
    const std::int64_t chat = chat_of(k);

    static constexpr std::string_view words[] = {
        "ok", "lol", "gm", "anyone", "long", "short", "here", "gold", "looks", "bullish", "today", "again", "the", "market",
        "is", "crazy", "what", "do", "you", "think", "about", "NFP", "tomorrow", "sl", "hit", "thanks", "admin", "when",
        "bro", "EURUSD", "XAUUSD", "1.0850", "2345.5", "pips", "nice", "wait", "for", "the", "close", "?", "!!", "👍", "🚀",
        "😂", "🙏", "привет", "спасибо", "всем", "genau", "schön", "ça", "marche", "https://t.me/+AbCdEf123",
        "@traderjoe", "@fx_mona"};
    const std::uint64_t size = rng_() % 100;
    const std::int64_t count = size < 70 ? 1 + pick(6) : size < 95 ? 7 + pick(19) : 40 + pick(81);
    std::string text, entities;
    std::int64_t at = 0;  // in UTF-16 units, as TDLib counts an entity's offset
    const bool bold_first = rng_() % 6 == 0;
    for (std::int64_t i = 0; i < count; ++i) {
      if (i > 0) {
        text += rng_() % 12 == 0 ? '\n' : ' ';
        ++at;
      }
      const std::string_view word = words[pick(std::size(words))];
      const char* kind = word.front() == '@' ? "textEntityTypeMention"
                         : word.starts_with("https://") ? "textEntityTypeUrl"
                         : i == 0 && bold_first ? "textEntityTypeBold" : nullptr;
      const std::int64_t length = utf16_length(word);
      if (kind != nullptr)
        entities += std::string(entities.empty() ? "" : ",") + R"({"@type":"textEntity","offset":)" + text_of(at) +
                    R"(,"length":)" + text_of(length) + R"(,"type":{"@type":")" + kind + R"("}})";
      text += word;
      at += length;
    }
    std::string reply_to = "null";
    const std::int64_t earlier = server_id - 1000 - k * 37;
    if (earlier > 0 && rng_() % 4 == 0) {
      const std::string quote = rng_() % 10 == 0 ? R"({"@type":"textQuote","text":{"@type":"formattedText","text":"gold",)"
                                                   R"("entities":[]},"position":0,"is_manual":true})"
                                                 : "null";
      reply_to = R"({"@type":"messageReplyToMessage","chat_id":)" + text_of(chat) + R"(,"message_id":)" +
                 text_of((server_id - 1 - pick(std::min<std::int64_t>(earlier, 5))) << 20) + R"(,"quote":)" + quote +
                 R"(,"checklist_task_id":0,"origin":null,"origin_send_date":0,"content":null})";
    }
    return tdlib_chatter_update(chat, server_id << 20, 100000000 + pick(3000) * 7, std::time(nullptr), json(text).dump(),
                                "[" + entities + "]", reply_to, client_id);
  }

 private:
  std::int64_t pick(std::uint64_t below) { return static_cast<std::int64_t>(rng_() % below); }

  static std::int64_t utf16_length(std::string_view word) {
    std::int64_t units = 0;
    for (const char c : word) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;  // a lead byte; four bytes make a surrogate pair
    }
    return units;
  }

  std::mt19937_64 rng_{20240611};
  std::vector<std::int64_t> next_id_;  // each group's next server message id
};

struct Post {
  Clock::time_point handed;
  Clock::time_point due;
  std::optional<Clock::time_point> closed{};
  bool lost = false;  // not closed in time: a late close of it is a stray one
};

bool waiting_for_close(const Post& post) { return !post.closed && !post.lost; }

// The one session this library plays, for every thread of the program.
class StandIn {
 public:
  StandIn()
      : record_(std::getenv("STAND_IN_TDJSON_RECORD") != nullptr ? std::getenv("STAND_IN_TDJSON_RECORD") : ""),
        posts_wanted_(whole_setting("STAND_IN_TDJSON_POSTS", 100)),
        pause_(whole_setting("STAND_IN_TDJSON_PAUSE_MS", 50)),
        flood_run_(std::getenv("STAND_IN_TDJSON_FLOOD") != nullptr && *std::getenv("STAND_IN_TDJSON_FLOOD") != '\0'),
        groups_(flood_run_ ? whole_setting("STAND_IN_TDJSON_GROUPS", 200) : 0),
        flood_(groups_ > 0 ? whole_setting("STAND_IN_TDJSON_FLOOD", 0) : 0),
        round_trip_(whole_setting("STAND_IN_TDJSON_SENT_MS", 100)),
        tail_(whole_setting("STAND_IN_TDJSON_TAIL_MS", 0)),
        chatter_(groups_),
        folder_(std::filesystem::current_path()) {
    if (record_.empty()) return;
    std::ofstream(record_ + ".loaded") << "loaded " << library_path() << " by " << program_path() << " pid " << getpid() << "\n";
  }

  int create_client_id() {
    const std::lock_guard lock(mutex_);
    if (!watching_ && !record_.empty()) watch();
    return ++clients_;
  }

  void send(int client_id, const char* request) {
    const std::lock_guard lock(mutex_);
    const json query = json::parse(request != nullptr ? request : "", nullptr, false);
    const std::string type = query.is_object() ? query.value("@type", "") : "";
    ++requests_[type.empty() ? "?" : type];
    const std::string extra = query.is_object() && query.contains("@extra") ? query["@extra"].dump() : "null";
    const auto answer = [&](const std::string& object) {
      events_.push_back(object.substr(0, object.size() - 1) + R"(,"@extra":)" + extra + R"(,"@client_id":)" + text_of(client_id) + "}");
    };
    const auto error = [&](int code, const std::string& message) {
      answer(R"({"@type":"error","code":)" + text_of(code) + R"(,"message":)" + json(message).dump() + "}");
    };
    if (!started_) {
      // The instance comes to life with its first request and asks for its parameters.
      started_ = true;
      events_.push_back(authorization_text("authorizationStateWaitTdlibParameters", client_id));
    }
    if (type == "getOption") {
      answer(R"({"@type":"optionValueString","value":")" STAND_IN_TDLIB_VERSION R"("})");
    } else if (type == "setTdlibParameters") {
      // A login is stored: ready at once, the channel announced (its supergroup first), connected.
      answer(R"({"@type":"ok"})");
      events_.push_back(R"({"@type":"updateOption","name":"my_id","value":{"@type":"optionValueInteger","value":")" +
                        text_of(own_user_id) + R"("},"@client_id":)" + text_of(client_id) + "}");
      events_.push_back(authorization_text("authorizationStateReady", client_id));
      events_.push_back(R"({"@type":"updateSupergroup","supergroup":)" + supergroup_text() + R"(,"@client_id":)" + text_of(client_id) + "}");
      events_.push_back(R"({"@type":"updateNewChat","chat":)" + chat_text() + R"(,"@client_id":)" + text_of(client_id) + "}");
      for (std::int64_t k = 0; k < groups_; ++k)
        for (std::string& update : Chatter::announcement(k, client_id)) events_.push_back(std::move(update));
      events_.push_back(R"({"@type":"updateConnectionState","state":{"@type":"connectionStateReady"},"@client_id":)" + text_of(client_id) + "}");
    } else if (type == "disableProxy") {
      answer(R"({"@type":"ok"})");  // no proxy is kept in this session
    } else if (type == "openChat") {
      answer(R"({"@type":"ok"})");
      if (query.value("chat_id", std::int64_t{0}) == chat_id && !opened_) {
        opened_ = Clock::now();
        client_id_ = client_id;
      }
    } else if (type == "loadChats") {
      error(404, "Not Found");  // every chat is known already
    } else if (type == "getChat") {
      if (query.value("chat_id", std::int64_t{0}) == chat_id) answer(chat_text());
      else error(400, "Chat not found");
    } else if (type == "getSupergroup") {
      if (query.value("supergroup_id", std::int64_t{0}) == channel_id) answer(supergroup_text());
      else error(400, "Supergroup not found");
    } else if (type == "getChatHistory") {
      answer(R"({"@type":"messages","total_count":0,"messages":[]})");
    } else if (type == "createPrivateChat" && query.value("user_id", std::int64_t{0}) == own_user_id) {
      // TDLib announces a chat before it gives out its id.
      if (!own_chat_announced_)
        events_.push_back(R"({"@type":"updateNewChat","chat":)" + own_chat_text() + R"(,"@client_id":)" + text_of(client_id) + "}");
      own_chat_announced_ = true;
      answer(own_chat_text());
    } else if (type == "createPrivateChat") {
      error(400, "User not found");
    } else if (type == "sendMessage") {
      send_message(query, client_id, answer, error);
    } else if (type == "close") {
      answer(R"({"@type":"ok"})");
      events_.push_back(authorization_text("authorizationStateClosing", client_id));
      events_.push_back(authorization_text("authorizationStateClosed", client_id));
    } else {
      error(400, "the stand-in TDLib does not play " + (type.empty() ? std::string("requests that are no JSON object") : type));
    }
    changed_.notify_all();
  }

  const char* receive(double timeout) {
    std::unique_lock lock(mutex_);
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    // Waits for a change until `deadline`, or for an update held back whose time comes sooner;
    // false when the call's own time is up.
    const auto wait = [&](Clock::time_point deadline) {
      Clock::time_point wake = std::min(deadline, until);
      if (!later_.empty()) wake = std::min(wake, later_.front().first);
      changed_.wait_until(lock, wake);
      return Clock::now() < until;
    };
    while (true) {
      while (!later_.empty() && later_.front().first <= Clock::now()) {
        events_.push_back(std::move(later_.front().second));
        later_.pop_front();
      }
      if (!events_.empty()) {
        handed_out_ = std::move(events_.front());
        events_.pop_front();
        return handed_out_.c_str();
      }
      if (!opened_ || record_.empty() || error_) {
        if (!wait(until)) return nullptr;
        continue;
      }
      // While the last post's path is under way, no new post before its file is closed.
      std::optional<Clock::time_point> held_until;
      if (!posts_.empty() && waiting_for_close(posts_.back())) {
        const Clock::time_point lost = posts_.back().handed + give_up;
        if (Clock::now() < lost)
          held_until = lost;
        else
          posts_.back().lost = true;
      }
      if (!held_until && static_cast<std::int64_t>(posts_.size()) >= posts_wanted_) {
        // The tail runs from the last post's close (or its loss) on.
        const Clock::time_point end =
            posts_.empty() ? Clock::now() : (posts_.back().closed ? *posts_.back().closed : posts_.back().handed + give_up) + tail_;
        if (!recorded_ && Clock::now() >= end) {
          if (window_) cpu_ = {Clock::now() - window_->first, process_cpu_ns() - window_->second};
          write_record();
        }
        if (!wait(recorded_ ? until : end)) return nullptr;
        continue;
      }
      const Clock::time_point due = held_until ? *held_until : posts_.empty() ? *opened_ + lead_in : posts_.back().handed + pause_;
      // Chatter whose time comes before the post's goes first, held post or not.
      if (flood_ > 0) {
        const Clock::time_point chatter_due = *opened_ + lead_in + std::chrono::nanoseconds(chatter_sent_ * 1000000000 / flood_);
        if (chatter_due <= due) {
          if (chatter_due > until) {
            if (!wait(until)) return nullptr;
            continue;
          }
          const Clock::time_point making = Clock::now();
          handed_out_ = chatter_.next(client_id_);
          making_ += Clock::now() - making;
          while (Clock::now() < chatter_due) changed_.wait_until(lock, chatter_due);
          if (!window_) window_.emplace(Clock::now(), process_cpu_ns());
          const Clock::duration behind = Clock::now() - chatter_due;
          if (behind > late_chatter) ++chatter_late_;
          latest_chatter_ = std::max(latest_chatter_, behind);
          ++chatter_sent_;
          return handed_out_.c_str();
        }
      }
      if (held_until) {
        if (!wait(*held_until)) return nullptr;
        continue;
      }
      if (due > until) {
        if (!wait(until)) return nullptr;
        continue;
      }
      const std::int64_t number = static_cast<std::int64_t>(posts_.size()) + 1;
      handed_out_ = tdlib_post_update(chat_id, number << 20, std::time(nullptr), client_id_);
      while (Clock::now() < due) changed_.wait_until(lock, due);
      if (!window_) window_.emplace(Clock::now(), process_cpu_ns());
      posts_.push_back({Clock::now(), due});
      return handed_out_.c_str();
    }
  }

  const char* execute(const char* request) {
    const std::lock_guard lock(mutex_);
    const json query = json::parse(request != nullptr ? request : "", nullptr, false);
    const std::string type = query.is_object() ? query.value("@type", "") : "";
    ++requests_["execute " + (type.empty() ? std::string("?") : type)];
    if (type == "getOption") return R"({"@type":"optionValueString","value":")" STAND_IN_TDLIB_VERSION R"("})";
    if (type == "setLogStream" || type == "setLogVerbosityLevel") return R"({"@type":"ok"})";
    return R"({"@type":"error","code":400,"message":"the stand-in TDLib does not play this request"})";
  }

 private:
  // Watches the working folder for the close of the signal file, in a thread of its own.
  void watch() {
    watching_ = true;
    const int watcher = inotify_init1(IN_CLOEXEC);
    if (watcher < 0 || inotify_add_watch(watcher, folder_.c_str(), IN_CLOSE_WRITE) < 0) {
      error_ = std::string("cannot watch ") + folder_.string() + " with inotify: " + std::strerror(errno);
      write_record();
      return;
    }
    std::thread([this, watcher] {
      alignas(inotify_event) char buffer[4096];
      const std::string name(signalFile1);
      while (true) {
        const ssize_t got = read(watcher, buffer, sizeof buffer);
        const Clock::time_point now = Clock::now();
        if (got <= 0) {
          if (got < 0 && errno == EINTR) continue;
          return;
        }
        const std::lock_guard lock(mutex_);
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          if (event->len == 0 || name != event->name) continue;
          if (!posts_.empty() && waiting_for_close(posts_.back()))
            posts_.back().closed = now;
          else
            ++stray_closes_;
        }
        changed_.notify_all();
      }
    }).detach();
  }

  // A message to Saved Messages, as TDLib takes it: the message while it is sent announced and
  // answered at once, its success a round trip later. Called with the lock held.
  template <typename Answer, typename Error>
  void send_message(const json& query, int client_id, const Answer& answer, const Error& error) {
    if (query.value("chat_id", std::int64_t{0}) != own_user_id || !own_chat_announced_) return error(400, "Chat not found");
    const json& content = query.value("input_message_content", json::object());
    const json& text = content.value("text", json::object());
    if (content.value("@type", "") != "inputMessageText" || !text.contains("text") || !text["text"].is_string())
      return error(400, "the stand-in TDLib sends only inputMessageText");
    const json& options = query.value("options", json::object());
    const json& scheduling = options.is_object() ? options.value("scheduling_state", json()) : json();
    const std::int64_t now = std::time(nullptr);
    std::string schedule = "null", scheduled_in = "-";
    std::int64_t date = now;
    if (scheduling.is_object() && scheduling.value("@type", "") == "messageSchedulingStateSendAtDate") {
      date = scheduling.value("send_date", std::int64_t{0});
      if (date <= now) return error(400, "Scheduled date is in the past");
      schedule = R"({"@type":"messageSchedulingStateSendAtDate","send_date":)" + text_of(date) + R"(,"repeat_period":0})";
      scheduled_in = text_of(date - now);
    }
    const std::string tail = R"(,"@client_id":)" + text_of(client_id) + "}";
    const std::string words = text["text"].dump();
    // Ids of the stand-in's own, far from every post's: the message while sent, then once sent.
    const std::int64_t sending_id = ((std::int64_t{1} << 30) + static_cast<std::int64_t>(notifications_.size())) << 20;
    const std::string sending = tdlib_own_message(own_user_id, sending_id + 1, date, words,
                                                  R"({"@type":"messageSendingStatePending","sending_id":0})", schedule);
    if (schedule != "null" && !has_scheduled_) {
      has_scheduled_ = true;
      events_.push_back(R"({"@type":"updateChatHasScheduledMessages","chat_id":)" + text_of(own_user_id) +
                        R"(,"has_scheduled_messages":true)" + tail);
    }
    events_.push_back(R"({"@type":"updateNewMessage","message":)" + sending + tail);
    answer(sending);
    later_.emplace_back(Clock::now() + round_trip_, R"({"@type":"updateMessageSendSucceeded","message":)" +
                                                        tdlib_own_message(own_user_id, sending_id + 4, date, words, "null", schedule) +
                                                        R"(,"old_message_id":)" + text_of(sending_id + 1) + tail);
    notifications_.push_back(
        text_of(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count()) + " " + scheduled_in +
        " " + words);
  }

  // Called with the lock held.
  void write_record() {
    recorded_ = true;
    const std::string part = record_ + ".part";
    {
      std::ofstream out(part);
      if (error_) out << "error " << *error_ << "\n";
      const auto ns = [](Clock::time_point t) { return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count(); };
      for (std::size_t i = 0; i < posts_.size(); ++i)
        out << "post " << i + 1 << " " << ns(posts_[i].handed) << " " << (posts_[i].closed ? ns(*posts_[i].closed) : 0) << " "
            << ns(posts_[i].due) << "\n";
      const auto length = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); };
      if (flood_run_)
        out << "flood " << flood_ << " " << groups_ << " " << chatter_sent_ << " " << chatter_late_ << " " << length(latest_chatter_) << " "
            << length(making_) << "\n";
      if (cpu_) out << "cpu " << length(cpu_->first) << " " << cpu_->second << "\n";
      for (std::size_t i = 0; i < notifications_.size(); ++i) out << "notification " << i + 1 << " " << notifications_[i] << "\n";
      out << "stray-closes " << stray_closes_ << "\nrequests";
      for (const auto& [type, count] : requests_) out << " " << type << ":" << count;
      out << "\nend\n";
    }
    std::rename(part.c_str(), record_.c_str());
  }

  const std::string record_;
  const std::int64_t posts_wanted_;
  const std::chrono::milliseconds pause_;
  const bool flood_run_;
  const std::int64_t groups_;
  const std::int64_t flood_;  // chatter messages a second (none without groups)
  const std::chrono::milliseconds round_trip_;  // a message's send until its success is told
  const std::chrono::milliseconds tail_;        // the run's time after the last post
  Chatter chatter_;
  const std::filesystem::path folder_;
  std::mutex mutex_;
  std::condition_variable changed_;  // an event queued, a close seen
  std::deque<std::string> events_;   // what td_receive hands out next
  // Updates held back until their time (a send's success), in the order of their times.
  std::deque<std::pair<Clock::time_point, std::string>> later_;
  std::vector<std::string> notifications_;  // the record's line of each message sent, after its number
  std::string handed_out_;           // valid until the next td_receive
  std::map<std::string, int> requests_;
  std::vector<Post> posts_;
  std::optional<Clock::time_point> opened_;  // when the channel was opened: the posts begin after it
  std::optional<std::string> error_;
  std::int64_t chatter_sent_ = 0;
  std::int64_t chatter_late_ = 0;
  Clock::duration latest_chatter_{0};
  Clock::duration making_{0};
  // The flood's window: its start (wall clock, process CPU ns), then its length in each.
  std::optional<std::pair<Clock::time_point, std::int64_t>> window_;
  std::optional<std::pair<Clock::duration, std::int64_t>> cpu_;
  int clients_ = 0;
  int client_id_ = 0;
  int stray_closes_ = 0;
  bool started_ = false;
  bool watching_ = false;
  bool recorded_ = false;
  bool own_chat_announced_ = false;
  bool has_scheduled_ = false;
};

// Never destroyed: its watching thread may run until the process is gone.
StandIn& stand_in() {
  static StandIn* const session = new StandIn;
  return *session;
}

// The proof of loading is written as soon as the library is, whatever the program calls first.
__attribute__((constructor)) void at_load() { stand_in(); }

}  // namespace

STAND_IN_EXPORT int td_create_client_id() { return stand_in().create_client_id(); }
STAND_IN_EXPORT void td_send(int client_id, const char* request) { stand_in().send(client_id, request); }
STAND_IN_EXPORT const char* td_receive(double timeout) { return stand_in().receive(timeout); }
STAND_IN_EXPORT const char* td_execute(const char* request) { return stand_in().execute(request); }
STAND_IN_EXPORT void td_set_log_message_callback(int, void (*)(int, const char*)) {}
