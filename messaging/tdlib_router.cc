#include "messaging/tdlib_router.h"

#include <algorithm>
#include <utility>

#include "messaging/quick_update.h"
#include "messaging/td_objects.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

}  // namespace

TdlibRouter::TdlibRouter(TdJson td, RouterSettings settings, Clocks& clocks, ClientObserver& observer, UpdateReceiver& receiver,
                         std::function<void(const std::string&)> warn, bool quick_messages)
    : td_(std::move(td)), settings_(settings), clocks_(clocks), observer_(observer), receiver_(receiver),
      warn_(std::move(warn)), quick_messages_(quick_messages) {}

void TdlibRouter::create_instance() {
  client_id_ = td_.create_client_id();
  instance_ = true;
  // The instance comes to life with its first request; any will do.
  send_only({{"@type", "getOption"}, {"name", "version"}});
}

bool TdlibRouter::stopping() {
  if (!stop_deadline_ && clocks_.stop_requested())
    stop_deadline_ = now() + (clocks_.stop_hurried() ? settings_.hurried_stop_grace : settings_.stop_grace);
  return stop_deadline_.has_value();
}

void TdlibRouter::send(json query) {
  td_.send(client_id_, query.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
}

void TdlibRouter::send_only(json query) {
  query["@extra"] = next_extra_++;
  send(std::move(query));
}

bool TdlibRouter::send_with(json query, std::function<void(json answer)> on_answer) {
  if (!instance_ || session_.closed) return false;
  const std::int64_t extra = next_extra_++;
  query["@extra"] = extra;
  answer_takers_.emplace(extra, std::move(on_answer));
  send(std::move(query));
  return true;
}

// Every event goes through here: an answer is stored under its request's @extra for the request
// that waits for it (however requests nest), an answer nobody waits for any more is dropped, and
// every update goes through the list, in order (a session update takes effect at once).
void TdlibRouter::accept(json event) {
  if (const auto answer_to = event.find("@extra"); answer_to != event.end()) {
    if (!answer_to->is_number_integer()) return;
    const std::int64_t extra = answer_to->get<std::int64_t>();
    if (const auto taker = answer_takers_.find(extra); taker != answer_takers_.end()) {
      const std::function<void(json)> take = std::move(taker->second);
      answer_takers_.erase(taker);
      take(std::move(event));
      return;
    }
    const auto waiter = waiting_.find(extra);
    if (waiter != waiting_.end()) waiter->second = std::move(event);
    return;  // otherwise a late answer to a request that gave up
  }
  dispatch_update(event, session_, receiver_);
}

bool TdlibRouter::take_in(Clock::time_point until) {
  observer_.waiting();
  const double left = std::chrono::duration<double>(until - now()).count();
  const char* raw = td_.receive(std::clamp(left, 0.0, std::chrono::duration<double>(tdlib_poll).count()));
  if (raw == nullptr) return false;
  // A new message is neither an answer nor the session's: the quick way hands it on at once.
  if (quick_messages_) {
    if (std::optional<QuickMessage> quick = quick_new_message(raw)) {
      if (quick->client_id != client_id_) return false;  // an earlier instance's
      receiver_.new_message(std::move(quick->message));
      return true;
    }
  }
  json event = json::parse(raw, nullptr, false);
  if (event.is_discarded() || !event.is_object()) {
    warn_("TDLib sent something that is not a JSON object; ignored");
    return false;
  }
  if (integer(event, "@client_id") != client_id_) return false;  // an earlier instance's
  accept(std::move(event));
  return true;
}

bool TdlibRouter::wait_until(const std::function<bool()>& done, Clock::time_point until, bool interruptible) {
  while (true) {
    if (done()) return true;
    if (interruptible) {
      if (stopping()) throw Stopped("stopped");
      if (session_.closed) throw session_ended();
    }
    if (now() >= until) return false;
    take_in(until);
  }
}

json TdlibRouter::ask(const json& query, const std::string& what, std::optional<std::int64_t> date) {
  Operation operation{what, now()};
  // Whatever ends the ask ends its flood wait too.
  struct FloodWaitOver {
    ClientObserver& observer;
    bool waited = false;
    ~FloodWaitOver() {
      if (waited) observer.trouble(ClientTrouble::flood_wait, "");
    }
  } flood_wait{observer_};
  while (true) {
    json answer = request_once(query, operation);
    const std::optional<std::int64_t> wait = flood_wait_seconds(answer);
    if (!wait) return answer;
    const Clock::time_point retry_at = now() + std::chrono::seconds(*wait);
    if (retry_at > operation.first + settings_.patience)
      throw ClientError(handling_ > 0 ? FailureKind::other : FailureKind::timeout,
                        "Telegram's flood control asks to wait " + std::to_string(*wait) + " seconds before " + what +
                            " may be asked again, longer than the reader waits (" + duration_text(settings_.patience) +
                            " from the first request)");
    if (date) {
      const std::string text = "the message dated " + std::to_string(*date) + " waits " + std::to_string(*wait) +
                               " seconds for Telegram's flood control before " + what + " is asked again";
      warn_(text);
      flood_wait.waited = true;
      observer_.trouble(ClientTrouble::flood_wait, text);
    }
    wait_out(retry_at, operation);
  }
}

json TdlibRouter::request(json query, const std::string& what) {
  Operation operation{what, now()};
  return request_once(std::move(query), operation);
}

std::int64_t TdlibRouter::send_tracked(json query) {
  if (session_.closed) throw session_ended();  // nothing is asked of a closed instance
  const std::int64_t extra = next_extra_++;
  query["@extra"] = extra;
  waiting_.emplace(extra, std::nullopt);
  send(std::move(query));
  return extra;
}

json TdlibRouter::await_answer(std::int64_t extra, const std::string& what) {
  Operation operation{what, now()};
  return answer_of(extra, operation);
}

json TdlibRouter::request_once(json query, Operation& operation) {
  return answer_of(send_tracked(std::move(query)), operation);
}

// The answer to request `extra`, which leaves the table of waiting requests however it ends.
json TdlibRouter::answer_of(std::int64_t extra, Operation& operation) {
  try {
    json answer = wait_for(extra, operation);
    waiting_.erase(extra);
    // While the session ends, every request fails; that is the session's end, not the request's.
    if (is_error(answer) && (is_closing(session_) || session_.closed)) throw session_ended();
    return answer;
  } catch (...) {
    waiting_.erase(extra);
    throw;
  }
}

// Inside a handling (the fetch of a replied-to message) only time while connected counts
// towards the fetch's budget, and a stop leaves the grace to finish. Elsewhere a stop ends the
// wait at once, only time without the link counts towards the time-out, and a request that
// Telegram holds back while the link stands (flood control) keeps waiting, up to the patience.
json TdlibRouter::wait_for(std::int64_t extra, Operation& operation) {
  const bool in_handling = handling_ > 0;
  const Clock::duration budget = in_handling ? settings_.fetch_budget : settings_.service_timeout;
  Clock::duration counted{0};
  Clock::time_point last = now();
  while (true) {
    if (std::optional<json>& answer = waiting_.at(extra)) return std::move(*answer);
    if (session_.closed) throw session_ended();
    if (stopping() && (!in_handling || now() >= *stop_deadline_))
      throw Stopped("stopped before Telegram answered " + operation.what);
    const bool counts = in_handling == session_.connected;
    Clock::time_point until = counts ? last + (budget - counted) : now() + std::chrono::seconds(1);
    if (!in_handling) until = std::min(until, next_patience_mark(operation));
    if (stop_deadline_) until = std::min(until, *stop_deadline_);
    take_in(until);
    const Clock::time_point at = now();
    if (counts) counted += at - last;
    last = at;
    if (waiting_.at(extra)) continue;
    if (counted >= budget)
      throw ClientError(FailureKind::timeout, "no answer from Telegram within " +
                                                  duration_text(std::chrono::duration_cast<std::chrono::seconds>(budget)) +
                                                  " to " + operation.what + " (" + describe_connection(session_.connection) + ")");
    if (in_handling) continue;
    if (session_.connected) note_held(operation);
    if (at >= operation.first + settings_.patience)
      throw ClientError(FailureKind::timeout, "no answer from Telegram within " + duration_text(settings_.patience) + " to " +
                                                  operation.what + " (" + describe_connection(session_.connection) + ")");
  }
}

// Waits out a flood wait until `retry_at`, taking in what comes meanwhile. A stop ends it at
// once outside a handling, and inside one when the retry would come after the grace.
void TdlibRouter::wait_out(Clock::time_point retry_at, Operation& operation) {
  const bool in_handling = handling_ > 0;
  while (now() < retry_at) {
    if (session_.closed) throw session_ended();
    if (stopping() && (!in_handling || retry_at > *stop_deadline_))
      throw Stopped("stopped while " + operation.what + " waited for Telegram's flood control");
    if (!in_handling) note_held(operation);
    take_in(in_handling ? retry_at : std::min(retry_at, next_patience_mark(operation)));
  }
}

// The next moment at which a patient wait must look again: its warning, or its end.
Clock::time_point TdlibRouter::next_patience_mark(const Operation& operation) const {
  const Clock::time_point warning = operation.first + settings_.service_timeout;
  return !operation.warned && warning > now() ? warning : operation.first + settings_.patience;
}

// One line once an operation outside a handling has waited as long as an answer should take.
void TdlibRouter::note_held(Operation& operation) {
  if (operation.warned || now() < operation.first + settings_.service_timeout) return;
  operation.warned = true;
  warn_(operation.what + " has waited " + duration_text(settings_.service_timeout) +
        " for Telegram, which holds requests back under its flood control (TDLib's \"Delay\" warnings); the reader "
        "keeps waiting up to " + duration_text(settings_.patience));
}
