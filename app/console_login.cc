/*
 * Answers the login's questions on a console. Each prompt is written to the output and flushed.
 * The answer is read as one line, through read_console_line for most questions and through the
 * read_secret callback for the password. Both paths drop one trailing carriage return, so a line
 * ended by CR LF gives the bare answer. An input that ends before an answer goes to input_ended,
 * which throws Stopped when the clocks report a stop request and LoginNeeded otherwise.
 */
#include "app/console_login.h"

#include <iostream>
#include <utility>

#include "messaging/client.h"
#include "platform/console.h"

ConsoleLogin::ConsoleLogin(std::istream& in, std::ostream& out, std::function<bool(std::string& line)> read_secret,
                           const Clocks& clocks)
    : in_(in), out_(out), read_secret_(std::move(read_secret)), clocks_(clocks) {}

std::string ConsoleLogin::ask(const std::string& prompt, const std::string& what) {
  // Flushed so that the prompt shows before the read blocks waiting for the answer.
  out_ << prompt << std::flush;
  std::string line;
  if (!read_console_line(in_, line)) input_ended(what);
  // Only one '\r' is removed, so "abc\r" gives "abc", and an empty line stays empty and is
  // returned as the answer.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void ConsoleLogin::input_ended(const std::string& what) {
  if (clocks_.stop_requested()) throw Stopped("stopped");  // an interrupted read is a stop, not an end of input
  // Where a login prompt finds no answer, typically under a service manager with no console.
  throw LoginNeeded("the console input ended before " + what + " was typed" + std::string(login_in_a_console));
}

std::string ConsoleLogin::login_code(const std::string& where) { return ask("Enter the login code" + where + ": ", "the login code"); }

std::string ConsoleLogin::password(const std::string& hint) {
  out_ << "Enter the two-step verification password" << (hint.empty() ? "" : " (hint: " + hint + ")") << ": " << std::flush;
  std::string line;
  if (!read_secret_(line)) input_ended("the password");
  // Same trimming as in ask, so an answer ended by CR LF reads the same on either path.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ConsoleLogin::email_address() {
  return ask("Enter the e-mail address for logging in to Telegram: ", "the e-mail address");
}

std::string ConsoleLogin::email_code(const std::string& pattern) {
  return ask("Enter the code that Telegram sent to " + pattern + ": ", "the e-mail code");
}

std::pair<std::string, std::string> ConsoleLogin::new_account_names() {
  out_ << "This phone number has no Telegram account yet; registering accepts Telegram's terms of service.\n";
  std::string first_name = ask("First name: ", "the first name");
  std::string last_name = ask("Last name: ", "the last name");
  return {std::move(first_name), std::move(last_name)};
}

void ConsoleLogin::refused(const std::string& what, const std::string& reason) {
  out_ << "Telegram did not accept the " << what << " (" << reason << "); please try again.\n";
}
