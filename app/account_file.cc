/*
 * Finds the account's phone number: establish_phone_number reads it from the account file when
 * that path is a regular file, and otherwise prompts on the console and stores the typed line for
 * later starts. read_number loads the whole file and keeps only its first line through first_line.
 * store_number truncates the file and writes the answer with no line end, so the next read gives
 * back exactly what was typed.
 */
#include "app/account_file.h"

#include "app/console_login.h"
#include "messaging/client.h"
#include "platform/console.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

// The first line of `text`, ending at LF, CRLF or a lone CR; nothing when the text is empty.
std::optional<std::string> first_line(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // When there is no line end, find_first_of gives npos and substr keeps the whole text. For
  // "+111\r+222" it stops at the CR and gives "+111". Text that starts with a line end gives an
  // empty number, not nothing.
  return text.substr(0, text.find_first_of("\r\n"));
}

std::string read_number(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text;
  if (file) text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // This is checked after the read because a file that exists but cannot be opened leaves the
  // stream false.
  if (!file || file.bad()) throw std::runtime_error(path.string() + ": cannot be read");
  std::optional<std::string> number = first_line(text);
  if (!number)
    throw std::runtime_error(path.string() + ": holds no line; put the phone number (with prefix +) on its first line, or remove the file");
  return *number;
}

void store_number(const std::filesystem::path& path, const std::string& number) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << number;
  file.close();
  // close flushes first, so a failed write shows in this check. A directory at the path fails at
  // the open and ends here too.
  if (!file) throw std::runtime_error(path.string() + ": cannot be written");
}

}  // namespace

std::string establish_phone_number(const std::filesystem::path& path, std::istream& in, std::ostream& out) {
  std::error_code error;
  // The error_code overload keeps a failing status check from throwing; any such failure counts as
  // no file, and the prompt follows.
  if (std::filesystem::is_regular_file(path, error)) {
    const std::string number = read_number(path);
    out << "Connecting with account number: " + number + "\n" << std::flush;
    return number;
  }
  out << "Enter the phone number of telegram account (with prefix +): " << std::flush;
  std::string answer;
  if (!read_console_line(in, answer))
    throw LoginNeeded("the console input ended before the phone number was typed" + std::string(login_in_a_console));
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();  // the line end of a CRLF console
  store_number(path, answer);
  return answer;
}
