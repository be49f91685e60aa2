// Test support: the login's questions answered from a script, each question noted as asked.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "messaging/client.h"
#include "messaging/login.h"

class ScriptedLogin final : public LoginQuestions {
 public:
  /// The answers, in the order the questions come; a question with none left finds no person.
  std::deque<std::string> answers;
  /// The questions and refusals, in order: "login code (sent by SMS)", "refused login code: X"...
  std::vector<std::string> asked;

  std::string login_code(const std::string& where) override { return answer("login code" + where); }
  std::string password(const std::string& hint) override { return answer("password" + (hint.empty() ? "" : " (hint: " + hint + ")")); }
  std::string email_address() override { return answer("e-mail address"); }
  std::string email_code(const std::string& pattern) override { return answer("e-mail code to " + pattern); }
  std::pair<std::string, std::string> new_account_names() override {
    std::string first = answer("first name");
    return {std::move(first), answer("last name")};
  }
  void refused(const std::string& what, const std::string& reason) override { asked.push_back("refused " + what + ": " + reason); }

 private:
  std::string answer(const std::string& question) {
    asked.push_back(question);
    if (answers.empty()) throw LoginNeeded("no answer to the " + question);
    std::string next = std::move(answers.front());
    answers.pop_front();
    return next;
  }
};
