// A stand-in for TDLib's JSON library, for bench/live_process_bench.sh (Linux: inotify). The
// reader and a minimal client (bench/live_process_minimal.cc) load it in place of libtdjson,
// found first through LD_LIBRARY_PATH under the name they need. It plays a session that holds a
// login, with the build's first watched channel, without any network: TDLib's parameters asked
// for and taken, the account ready and a member of the channel, the link standing, and answers
// to what a client asks at its start (disableProxy, openChat, loadChats, getChat...). Once the
// channel is opened it hands out posts of it, each an updateNewMessage in TDLib 1.8.67's own
// shape (bench/tdlib_post.h) with a new message id, a pause apart, and notes for each post the
// moment it handed it out and the moment the signal file was closed after it.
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
//
// Settings, from the environment of the program that loads it:
//   STAND_IN_TDJSON_RECORD    the record's file; without it the stand-in hands out no post
//   STAND_IN_TDJSON_POSTS     how many posts (default 100)
//   STAND_IN_TDJSON_PAUSE_MS  the pause between posts in milliseconds (default 50)
// The signal file watched is the first slot's, in the working folder at load time.
//
// The record, one item a line: written as "RECORD.loaded" at load time, "loaded LIBRARY by PROGRAM
// pid PID", the proof of which library a program ran on; when every post is done, RECORD itself
// (written whole, then renamed into place): "post K HANDED_NS CLOSED_NS" for each post (CLOSED_NS
// 0 when the file was not closed after it), "stray-closes N" (closes with no post waiting for
// one), "requests TYPE:COUNT ...", and a last line "end". A failure of the stand-in itself is a
// line "error WHY".
#include <dlfcn.h>
#include <sys/inotify.h>
#include <unistd.h>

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
#include <string>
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
// The client's start (the run's first steps after the channel is opened) is over by then.
constexpr std::chrono::milliseconds lead_in{500};
// A post whose signal file is not closed by then counts as lost.
constexpr std::chrono::seconds give_up{2};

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

struct Post {
  Clock::time_point handed;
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
      events_.push_back(authorization_text("authorizationStateReady", client_id));
      events_.push_back(R"({"@type":"updateSupergroup","supergroup":)" + supergroup_text() + R"(,"@client_id":)" + text_of(client_id) + "}");
      events_.push_back(R"({"@type":"updateNewChat","chat":)" + chat_text() + R"(,"@client_id":)" + text_of(client_id) + "}");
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
    // Waits for a change until `deadline`; false when the call's own time is up.
    const auto wait = [&](Clock::time_point deadline) {
      changed_.wait_until(lock, std::min(deadline, until));
      return Clock::now() < until;
    };
    while (true) {
      if (!events_.empty()) {
        handed_out_ = std::move(events_.front());
        events_.pop_front();
        return handed_out_.c_str();
      }
      if (!opened_ || record_.empty() || error_) {
        if (!wait(until)) return nullptr;
        continue;
      }
      if (!posts_.empty() && waiting_for_close(posts_.back())) {
        // The last post's path is still under way: no new post before its file is closed.
        const Clock::time_point lost = posts_.back().handed + give_up;
        if (Clock::now() < lost) {
          if (!wait(lost)) return nullptr;
          continue;
        }
        posts_.back().lost = true;
      }
      if (static_cast<std::int64_t>(posts_.size()) >= posts_wanted_) {
        if (!recorded_) write_record();
        if (!wait(until)) return nullptr;
        continue;
      }
      const Clock::time_point due = posts_.empty() ? *opened_ + lead_in : posts_.back().handed + pause_;
      if (due > until) {
        if (!wait(until)) return nullptr;
        continue;
      }
      const std::int64_t number = static_cast<std::int64_t>(posts_.size()) + 1;
      handed_out_ = tdlib_post_update(chat_id, number << 20, std::time(nullptr), client_id_);
      while (Clock::now() < due) changed_.wait_until(lock, due);
      posts_.push_back({Clock::now()});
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

  // Called with the lock held.
  void write_record() {
    recorded_ = true;
    const std::string part = record_ + ".part";
    {
      std::ofstream out(part);
      if (error_) out << "error " << *error_ << "\n";
      const auto ns = [](Clock::time_point t) { return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count(); };
      for (std::size_t i = 0; i < posts_.size(); ++i)
        out << "post " << i + 1 << " " << ns(posts_[i].handed) << " " << (posts_[i].closed ? ns(*posts_[i].closed) : 0) << "\n";
      out << "stray-closes " << stray_closes_ << "\nrequests";
      for (const auto& [type, count] : requests_) out << " " << type << ":" << count;
      out << "\nend\n";
    }
    std::rename(part.c_str(), record_.c_str());
  }

  const std::string record_;
  const std::int64_t posts_wanted_;
  const std::chrono::milliseconds pause_;
  const std::filesystem::path folder_;
  std::mutex mutex_;
  std::condition_variable changed_;  // an event queued, a close seen
  std::deque<std::string> events_;   // what td_receive hands out next
  std::string handed_out_;           // valid until the next td_receive
  std::map<std::string, int> requests_;
  std::vector<Post> posts_;
  std::optional<Clock::time_point> opened_;  // when the channel was opened: the posts begin after it
  std::optional<std::string> error_;
  int clients_ = 0;
  int client_id_ = 0;
  int stray_closes_ = 0;
  bool started_ = false;
  bool watching_ = false;
  bool recorded_ = false;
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
