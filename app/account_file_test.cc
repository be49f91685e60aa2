/*
 * Tests establish_phone_number in a fresh folder for each test. The tests cover a number read from
 * an existing file whatever line end follows it, the prompt and the stored answer when the file is
 * missing, reuse of the stored number on the next start, and the failure texts with the exit
 * status each one leads to. Each table-driven test rewrites or removes the account file before
 * every case, so no case sees a file that an earlier case left.
 */
#include "app/account_file.h"

#include "app/exit_status.h"
#include "testing/test_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// This must match the prompt that establish_phone_number prints, since the missing-file cases
// compare the whole output with it.
constexpr const char* prompt = "Enter the phone number of telegram account (with prefix +): ";

class AccountFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fresh_test_folder("account_file_test");
  }
  void TearDown() override { fs::remove_all(directory_); }

  // The account file lives in the test folder, and TearDown removes that folder with everything in
  // it.
  fs::path account_file() const { return directory_ / "account.txt"; }

  void write(const std::string& content) const {
    std::ofstream(account_file(), std::ios::binary) << content;
  }

  // Reads the file back byte for byte. It gives nothing when the file cannot be opened, which
  // counts as no stored number.
  std::optional<std::string> stored() const {
    std::ifstream file(account_file(), std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

 private:
  fs::path directory_;
};

TEST_F(AccountFileTest, ReadsTheFirstLineOfAnExistingFileWhateverEndsIt) {
  struct Case {
    const char* content;
    const char* number;
  };
  // A leading line end gives an empty number rather than an error, since only an empty file fails.
  // Spaces around the number are kept as they are.
  const std::vector<Case> cases = {
      {"+4915112345678", "+4915112345678"},         {"+4915112345678\n", "+4915112345678"},
      {"+4915112345678\r\n", "+4915112345678"},     {"+4915112345678\r", "+4915112345678"},
      {"+111\n+222\n", "+111"},                     {"+111\r\n+222", "+111"},
      {"+111\r+222\n", "+111"},                     {"\n+222", ""},
      {" +44 20 7946 0000 \n", " +44 20 7946 0000 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    write(c.content);
    // The console holds an answer, so any read from it would move the position. A tellg that stays
    // at 0 shows that the file alone was used.
    std::istringstream in("+999\n");
    std::ostringstream out;
    EXPECT_EQ(establish_phone_number(account_file(), in, out), c.number);
    EXPECT_EQ(out.str(), std::string("Connecting with account number: ") + c.number + "\n");
    EXPECT_EQ(in.tellg(), 0) << "the console is not asked";
    EXPECT_EQ(stored(), c.content) << "the file is left as it is";
  }
}

TEST_F(AccountFileTest, AsksOnceWhenTheFileIsMissingAndStoresExactlyTheAnswer) {
  struct Case {
    const char* input;
    const char* answer;
  };
  // CRLF loses only its CR, and input with no final line end still counts as an answer. An empty
  // line stores an empty file, and only the first line is taken.
  const std::vector<Case> cases = {
      {"+4915112345678\n", "+4915112345678"}, {"+4915112345678\r\n", "+4915112345678"},
      {"+4915112345678", "+4915112345678"},   {"\n", ""},
      {"+1 555\nmore\n", "+1 555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // Removes the file that the previous case stored, so every case starts at the prompt.
    fs::remove(account_file());
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(establish_phone_number(account_file(), in, out), c.answer);
    EXPECT_EQ(out.str(), prompt);
    EXPECT_EQ(stored(), c.answer);
  }
}

TEST_F(AccountFileTest, TheNextStartUsesTheStoredNumberWithoutAsking) {
  std::istringstream first_console("+4915112345678\n");
  std::ostringstream first_out;
  establish_phone_number(account_file(), first_console, first_out);

  // An empty console: if the second start asked anything, it would throw instead of returning the
  // stored number.
  std::istringstream second_console;
  std::ostringstream second_out;
  EXPECT_EQ(establish_phone_number(account_file(), second_console, second_out), "+4915112345678");
  EXPECT_EQ(second_out.str(), "Connecting with account number: +4915112345678\n");
}

TEST_F(AccountFileTest, FailuresSayWhatAndWhere) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no account file
    bool directory_in_the_way;
    const char* input;
    std::string failure;
  };
  const std::string path = account_file().string();
  const std::vector<Case> cases = {
      {"empty file", "", false, "+1\n",
       path + ": holds no line; put the phone number (with prefix +) on its first line, or remove the file"},
      {"input ends before an answer", std::nullopt, false, "",
       "the console input ended before the phone number was typed; run the reader once in a terminal or console window and "
       "answer its questions: later starts, unattended too, ask nothing"},
      {"file cannot be written", std::nullopt, true, "+1\n", path + ": cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all is used because the previous case may have left a directory at the path.
    fs::remove_all(account_file());
    if (c.file) write(*c.file);
    // With a directory at the path, is_regular_file is false, so the prompt runs and the answer is
    // read, and only opening the file for writing fails.
    if (c.directory_in_the_way) fs::create_directory(account_file());
    std::istringstream in(c.input);
    std::ostringstream out;
    try {
      establish_phone_number(account_file(), in, out);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(failure.what(), c.failure);
      // An empty console (a service manager's) means a person must log in, not a fault to retry.
      std::ostringstream report;
      // c.input[0] == '\0' picks out the one case whose console is empty, the only one expected to
      // give login_needed_status.
      EXPECT_EQ(end_after(failure, out, report, 0), c.input[0] == '\0' ? login_needed_status : failure_status);
    }
    // Only the cases with neither a file nor a directory check this, because in the others the
    // path exists from the start.
    if (!c.file && !c.directory_in_the_way) {
      EXPECT_FALSE(fs::exists(account_file())) << "nothing is stored";
    }
  }
}

}  // namespace
