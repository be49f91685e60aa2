/*
 * Runs read_command_line over a table of argument lists. For each list it checks the command or
 * the exit status, the exact text written to out and to err, and the line captured from standard
 * error. It also checks that the caller's argv comes back unchanged.
 */
#include "replay/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/program_info.h"
#include <string>
#include <vector>

TEST(CommandLine, TakesTheFileAndThePageInEitherOrderOrSaysWhatIsWrong) {
  const std::string usage = "usage: signal-replay [--report PAGE.html] FILE   (FILE - reads standard input; an export's folder, its result.json)\n"
                            "       signal-replay --help | --version\n";
  // The help names the working folder, so the expected text is built from the same current path.
  const std::string help = help_of(SettingsUser::replay, std::filesystem::current_path().string());
  struct Case {
    std::vector<std::string> args;
    std::string file, report;  // what is to be replayed, when nothing is wrong
    // A negative status means the case expects a ReplayCommand; 0 or 2 means it expects that exit
    // status.
    int status = -1;           // the exit status instead
    // These hold the exact texts expected on the out stream, the err stream and standard error;
    // each is empty by default.
    std::string out{}, err{}, getopt_line{};
  };
  // The repeated --report case shows that the last one wins, and "--" ends the options, so the
  // "--report" after it is the FILE.
  const Case cases[] = {
      {{"result.json"}, "result.json", ""},
      {{"-"}, "-", ""},
      {{"--report", "page.html", "result.json"}, "result.json", "page.html"},
      {{"--report=page.html", "result.json"}, "result.json", "page.html"},
      {{"result.json", "--report", "page.html"}, "result.json", "page.html"},
      {{"--report=a.html", "--report=b.html", "result.json"}, "result.json", "b.html"},
      {{"--", "--report"}, "--report", ""},  // a file of that name
      {{"-h"}, "", "", 0, help},
      {{"result.json", "--help"}, "", "", 0, help},
      {{"--version"}, "", "", 0, version_of(SettingsUser::replay, std::nullopt)},
      {{}, "", "", 2, "", usage, "signal-replay: no FILE given: name the recording to replay\n"},
      {{"a.json", "b.json"}, "", "", 2, "", usage, "signal-replay: one FILE is replayed at a time, 2 were given\n"},
      {{"--report", "page.html"}, "", "", 2, "", usage, "signal-replay: no FILE given: name the recording to replay\n"},
      {{"--bogus", "result.json"}, "", "", 2, "", usage, "signal-replay: unrecognized option '--bogus'\n"},
      {{"-x", "result.json"}, "", "", 2, "", usage, "signal-replay: invalid option -- 'x'\n"},
      {{"result.json", "--report"}, "", "", 2, "", usage, "signal-replay: option '--report' requires an argument\n"},
  };
  for (const Case& c : cases) {
    // argv[0] is a path, not the bare name, so the expected lines show that messages say
    // signal-replay whatever path started the program.
    std::vector<std::string> strings = {"/some/where/signal-replay"};
    strings.insert(strings.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    // A copy of the pointers, compared after the call, since getopt reorders the vector it is
    // given.
    const std::vector<char*> given = argv;
    std::ostringstream out, err;
    // The getopt-style lines go to standard error through fprintf, not to err, so they are
    // captured here.
    testing::internal::CaptureStderr();
    // The count leaves out the trailing null pointer.
    const std::variant<ReplayCommand, int> read = read_command_line(static_cast<int>(argv.size()) - 1, argv.data(), out, err);
    const std::string getopt_line = testing::internal::GetCapturedStderr();
    const std::string what = testing::PrintToString(c.args);
    if (c.status < 0) {
      ASSERT_TRUE(std::holds_alternative<ReplayCommand>(read)) << what;
      const ReplayCommand& command = std::get<ReplayCommand>(read);
      EXPECT_EQ(command.file, c.file) << what;
      EXPECT_EQ(command.report.value_or(""), c.report) << what;
    } else {
      ASSERT_TRUE(std::holds_alternative<int>(read)) << what;
      EXPECT_EQ(std::get<int>(read), c.status) << what;
    }
    EXPECT_EQ(out.str(), c.out) << what;
    EXPECT_EQ(err.str(), c.err) << what;
    EXPECT_EQ(getopt_line, c.getopt_line) << what;
    EXPECT_EQ(argv, given) << what << ": the caller's arguments stay as they were";
  }
}
