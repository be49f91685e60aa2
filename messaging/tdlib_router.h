// The one place that receives from TDLib: every answer goes to the request that waits for it
// (by @extra), every other event through the one list of updates (messaging/updates.h), and
// every wait of the client is one of this router's, with its budget.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "messaging/client.h"
#include "messaging/client_observer.h"
#include "messaging/session_state.h"
#include "messaging/td_json.h"
#include "messaging/updates.h"
#include "platform/clocks.h"
#include "settings.h"

/// How long the router's waits may last.
struct RouterSettings {
  /// A request outside a handling fails after this long without the link.
  std::chrono::seconds service_timeout = ::service_timeout;
  /// A request inside a handling fails after this much connected time.
  std::chrono::seconds fetch_budget = ::fetch_budget;
  /// Longest that one operation goes on while flood control holds it back (a late answer while
  /// the link stands, asking again after a 429).
  std::chrono::seconds patience = flood_patience;
  /// After a stop, how long a handling may go on.
  std::chrono::seconds stop_grace = ::stop_grace;
  /// After a stop that the system ends the process soon after: the grace, and the longest wait
  /// for TDLib's close.
  std::chrono::seconds hurried_stop_grace = ::hurried_stop_grace;
};

/// Receives from one TDLib instance and routes what comes. One thread; not copyable.
class TdlibRouter {
 public:
  using Clock = std::chrono::steady_clock;
  using json = nlohmann::json;

  /// Every event that answers no request is dispatched through the list of updates, in order:
  /// a session update into the router's session state, every other one to `receiver`. `clocks`
  /// time every wait and tell a stop; `warn` gets the router's own warnings; `observer` hears
  /// each wait for TDLib and, as a trouble, a handling's request that waits for flood control
  /// (with "" when that is over). With `quick_messages`, a new message's update that reads the
  /// quick way (messaging/quick_update.h) goes to the receiver as its record, in its place.
  TdlibRouter(TdJson td, RouterSettings settings, Clocks& clocks, ClientObserver& observer, UpdateReceiver& receiver,
              std::function<void(const std::string&)> warn, bool quick_messages = false);
  TdlibRouter(const TdlibRouter&) = delete;
  TdlibRouter& operator=(const TdlibRouter&) = delete;

  /// Creates the TDLib instance and wakes it with a first request.
  void create_instance();
  bool has_instance() const { return instance_; }
  const SessionState& session() const { return session_; }
  Clock::time_point now() const { return clocks_.now(); }
  const RouterSettings& settings() const { return settings_; }

  /// True once a stop was asked; the first time, the grace begins.
  bool stopping();
  /// True while a stop's grace lasts (false when no stop was asked).
  bool in_grace() const { return stop_deadline_ && now() < *stop_deadline_; }
  /// How long TDLib's close may take: after a hurried stop no longer than its grace.
  std::chrono::seconds close_budget() const {
    return stop_deadline_ && clocks_.stop_hurried() ? settings_.hurried_stop_grace : settings_.service_timeout;
  }

  /// Sends `query` without waiting for an answer (which is dropped when it comes).
  void send_only(json query);

  /// Sends `query` and waits for nothing: its answer, which may be an error object, goes to
  /// `on_answer` when it comes, among the events the router takes in. `on_answer` must not wait
  /// for TDLib itself. Nothing is sent to a closed instance (false then).
  bool send_with(json query, std::function<void(json answer)> on_answer);

  /// True while an answer sent for with send_with has not come yet.
  bool answers_due() const { return !answer_takers_.empty(); }

  /// Sends `query` and returns its answer, which may be an error object; after a 429 "retry
  /// after N" it asks again after N seconds while the patience lasts from the first request.
  /// `date` names the message whose handling asks, for the warning of each such wait. Throws
  /// ClientError of kind timeout when no answer comes within the budget, Stopped on a stop
  /// (inside a handling only once the grace is over), LoginNeeded when the session ends.
  json ask(const json& query, const std::string& what, std::optional<std::int64_t> date = std::nullopt);

  /// Sends `query` now and keeps its answer for await_answer; returns its @extra.
  std::int64_t send_tracked(json query);
  /// Waits for the answer to a request sent with send_tracked, as request does.
  json await_answer(std::int64_t extra, const std::string& what);
  /// Drops a request sent with send_tracked whose answer nobody will wait for.
  void forget(std::int64_t extra) { waiting_.erase(extra); }

  /// Sends `query` once and returns its answer, as ask does but without asking again.
  json request(json query, const std::string& what);

  /// Takes in TDLib's events until `done()` holds or `until` passes; returns whether it held.
  /// With `interruptible`, a stop throws Stopped and the session's end LoginNeeded.
  bool wait_until(const std::function<bool()>& done, Clock::time_point until, bool interruptible = true);

  /// Takes in the next event, waiting for it until `until` at most. Returns false when none came.
  bool take_in(Clock::time_point until);

  /// The span of one handling: inside it, waits count only connected time and a stop leaves
  /// the grace to finish.
  class Handling {
   public:
    explicit Handling(TdlibRouter& router) : router_(router) { ++router_.handling_; }
    ~Handling() { --router_.handling_; }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

   private:
    TdlibRouter& router_;
  };

 private:
  struct Operation {
    std::string what;
    Clock::time_point first;
    bool warned = false;
  };

  json request_once(json query, Operation& operation);
  json answer_of(std::int64_t extra, Operation& operation);
  json wait_for(std::int64_t extra, Operation& operation);
  void wait_out(Clock::time_point retry_at, Operation& operation);
  Clock::time_point next_patience_mark(const Operation& operation) const;
  void note_held(Operation& operation);
  void accept(json event);
  void send(json query);

  TdJson td_;
  RouterSettings settings_;
  Clocks& clocks_;
  ClientObserver& observer_;
  UpdateReceiver& receiver_;
  std::function<void(const std::string&)> warn_;
  bool quick_messages_;
  SessionState session_;
  int client_id_ = 0;
  bool instance_ = false;
  int handling_ = 0;
  std::int64_t next_extra_ = 1;
  std::unordered_map<std::int64_t, std::optional<json>> waiting_;  // requests waiting, by @extra
  std::unordered_map<std::int64_t, std::function<void(json)>> answer_takers_;  // requests not waited for, by @extra
  std::optional<Clock::time_point> stop_deadline_;
};
