#include "app/proxied_client.h"

#include <string>
#include <utility>

namespace {

class ProxiedClient final : public TelegramClient {
 public:
  ProxiedClient(std::unique_ptr<TelegramClient> client, std::string where_to_look)
      : client_(std::move(client)), where_to_look_(std::move(where_to_look)) {}

  void start(const std::string& phone_number) override {
    try {
      client_->start(phone_number);
    } catch (const ClientError& failure) {
      rethrow_saying_where_to_look(failure);
    }
  }

  void register_message_handler(MessageHandler handler) override { client_->register_message_handler(std::move(handler)); }

  bool is_connected() override { return client_->is_connected(); }

  void run_until_disconnected() override { client_->run_until_disconnected(); }

  void close() override { client_->close(); }

  void notify(std::string text) override { client_->notify(std::move(text)); }
  void notify_before_end(std::string text) override { client_->notify_before_end(std::move(text)); }
  std::string message_link(const IncomingMessage& message) const override { return client_->message_link(message); }

  nlohmann::json call(nlohmann::json query, const std::string& what) override {
    try {
      return client_->call(std::move(query), what);
    } catch (const ClientError& failure) {
      rethrow_saying_where_to_look(failure);
    }
  }

 private:
  // Called while `failure` is handled. Only a time-out without the link points at the network or
  // the proxy; one while the link stands is Telegram's flood control, which they have passed.
  [[noreturn]] void rethrow_saying_where_to_look(const ClientError& failure) {
    if (failure.kind() != FailureKind::timeout || client_->is_connected()) throw;
    throw ClientError(FailureKind::timeout, std::string(failure.what()) + "; " + where_to_look_);
  }

  std::unique_ptr<TelegramClient> client_;
  std::string where_to_look_;
};

}  // namespace

std::unique_ptr<TelegramClient> open_proxied_client(TdlibSettings settings, Clocks& clocks,
                                                    const std::optional<ProxySetting>& proxy, LoginQuestions& questions,
                                                    std::ostream& err, TdJson td, ClientObserver* observer) {
  if (!proxy) {
    // TDLib keeps a proxy in its session: without the setting, the one set before must go too.
    settings.proxy_request = nlohmann::json{{"@type", "disableProxy"}};
    settings.proxy_name = "the removal of the proxy kept in the session";
    return std::make_unique<ProxiedClient>(open_tdlib_client(std::move(settings), clocks, questions, err, std::move(td), observer),
                                           "check this computer's network connection, or, where Telegram is blocked, "
                                           "set TELEGRAM_PROXY");
  }
  settings.proxy_request = add_proxy_request(*proxy);
  settings.proxy_name = proxy_name(*proxy);
  return std::make_unique<ProxiedClient>(open_tdlib_client(std::move(settings), clocks, questions, err, std::move(td), observer),
                                         proxy_name(*proxy) + " could not be reached; check that it runs and that the setting is right");
}
