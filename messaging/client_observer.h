// What the live client tells while it works, for the service's status: each wait for TDLib and
// the troubles that the status shows.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

/// The client's troubles that the status shows.
enum class ClientTrouble {
  membership,  ///< a watched chat the account is not in
  flood_wait,  ///< a handling's request waits for Telegram's flood control
};

/// Hears the live client's waits and troubles. Each call does nothing unless overridden.
class ClientObserver {
 public:
  virtual ~ClientObserver() = default;
  /// The client is about to wait for TDLib: the run, a fetch, a start's waits.
  virtual void waiting() {}
  /// A trouble of `kind` began (`text` says it) or, with an empty text, is over.
  virtual void trouble(ClientTrouble /*kind*/, const std::string& /*text*/) {}
  /// After a start, the gaps since the marks are filled and handed over: `filled` messages came
  /// from the chats' histories.
  virtual void caught_up(std::size_t /*filled*/) {}
};

/// Several observers heard as one, in turn.
class ClientObservers final : public ClientObserver {
 public:
  explicit ClientObservers(std::vector<ClientObserver*> observers) : observers_(std::move(observers)) {}
  void waiting() override {
    for (ClientObserver* observer : observers_) observer->waiting();
  }
  void trouble(ClientTrouble kind, const std::string& text) override {
    for (ClientObserver* observer : observers_) observer->trouble(kind, text);
  }
  void caught_up(std::size_t filled) override {
    for (ClientObserver* observer : observers_) observer->caught_up(filled);
  }

 private:
  std::vector<ClientObserver*> observers_;
};
