// The login's questions on the console: the prompts, the password typed without echo, and what
// to do when no person is there to answer (under a service manager).
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "messaging/login.h"
#include "platform/clocks.h"

/// What a question that found no answer says to do, after what was not typed: the first login
/// needs a person at a console, on every system, whatever then runs the reader unattended.
inline constexpr std::string_view login_in_a_console =
    "; run the reader once in a terminal or console window and answer its questions: later starts, unattended too, ask "
    "nothing";

/// Asks on `out` and reads the answers from `in`; the password through `read_secret`. An input
/// that ends before an answer throws LoginNeeded saying to log in once in a terminal, or
/// Stopped when `clocks` tell that a stop interrupted the typing.
class ConsoleLogin final : public LoginQuestions {
 public:
  ConsoleLogin(std::istream& in, std::ostream& out, std::function<bool(std::string& line)> read_secret, const Clocks& clocks);

  std::string login_code(const std::string& where) override;
  std::string password(const std::string& hint) override;
  std::string email_address() override;
  std::string email_code(const std::string& pattern) override;
  std::pair<std::string, std::string> new_account_names() override;
  void refused(const std::string& what, const std::string& reason) override;

 private:
  std::string ask(const std::string& prompt, const std::string& what);
  [[noreturn]] void input_ended(const std::string& what);

  std::istream& in_;
  std::ostream& out_;
  std::function<bool(std::string& line)> read_secret_;
  const Clocks& clocks_;
};
