// What `kin` answers when asked for help or given a wrong word: the
// nearest command or option named in one error line, exit 1; --version;
// `kin help [COMMAND]`; each command's own usage line; help wrapped to the
// terminal's width (on a pseudo-terminal, and as $COLUMNS says).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reader/sample_files.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"

namespace {

using run_kin::KinRun;

class KinHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("good.kin", kin_test::WalkFile());
    // The width of the tests' own terminal, if any, is not theirs to see.
    unsetenv("COLUMNS");
  }

  KinRun Kin(const std::vector<std::string>& args) {
    const KinRun run = run_kin::RunKin(args, dir_.path(), dir_.path());
    EXPECT_NE(run.exitCode, -1) << "kin did not exit normally";
    return run;
  }

  // The commands `kin help` lists.
  std::vector<std::string> Commands() {
    const KinRun run = Kin({"help"});
    std::vector<std::string> commands;
    std::istringstream lines(run.out);
    bool in = false;
    for (std::string line; std::getline(lines, line);) {
      if (line == "Commands:") {
        in = true;
      } else if (line.empty()) {
        in = false;
      } else if (in && line.rfind("  ", 0) == 0 && line[2] != ' ') {
        commands.push_back(line.substr(2, line.find(' ', 2) - 2));
      }
    }
    return commands;
  }

  // What `kin` writes to a terminal `columns` wide (a pseudo-terminal,
  // stderr discarded), line ends as "\n"; empty when it cannot be run or
  // has not ended within a minute.
  std::string OnTerminal(const std::vector<std::string>& args,
                         unsigned short columns) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      if (master >= 0) close(master);
      return "";
    }
    const std::string slaveName = ptsname(master);
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    if (slave < 0 || ioctl(slave, TIOCSWINSZ, &size) != 0) {
      ADD_FAILURE() << "cannot size the pseudo-terminal";
      close(master);
      if (slave >= 0) close(slave);
      return "";
    }
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, 0) < 0 || dup2(slave, 1) < 0 ||
          dup2(null, 2) < 0) {
        _exit(127);
      }
      std::vector<std::string> copies = args;
      std::string program = KIN_EXE_PATH;
      std::vector<char*> argv{program.data()};
      for (std::string& arg : copies) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(slave);
    std::string out;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (child > 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;  // EIO: the child closed the terminal
      out.append(buffer, static_cast<size_t>(got));
    }
    close(master);
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
  }

  test_files::TempDir dir_;
};

// Each wrong command line: exit 1, nothing on stdout, and kin's one error
// line, in full where it ends with the answer, else its start.
TEST_F(KinHelp, AWrongWordIsNamedWithTheNearestRightOne) {
  const struct {
    std::vector<std::string> args;
    std::string line;  // kin's whole line, or its start when `whole` is false
    bool whole;
  } cases[] = {
      {{"inof", "good.kin"},
       "kin: no command 'inof'; did you mean 'info'?",
       true},
      {{"valdiate"},
       "kin: no command 'valdiate'; did you mean 'validate'?",
       true},
      {{"DUMP", "good.kin"},
       "kin: no command 'DUMP'; did you mean 'dump'?",
       true},
      {{"frobnicate"},
       "kin: no command 'frobnicate'; the commands are 'info', 'dump', "
       "'validate'",
       false},
      {{}, "kin: no command given; the commands are 'info', 'dump'", false},
      {{"help", "inof"},
       "kin: help: no command 'inof'; did you mean 'info'?",
       true},
      {{"info", "--jsn", "good.kin"},
       "kin: info: no option '--jsn'; did you mean '--json'?",
       true},
      {{"dump", "good.kin", "--frame", "0:1"},
       "kin: dump: no option '--frame'; did you mean '--frames'?",
       true},
      {{"dump", "good.kin", "-json"},
       "kin: dump: no option '-json'; did you mean '--json'?",
       true},
      {{"dump", "good.kin", "--bone", "Hips"},
       "kin: dump: no option '--bone'; did you mean '--bones'?",
       true},
      {{"validate", "--nope", "good.kin"},
       "kin: validate: no option '--nope' (kin validate --help lists them)",
       true},
      {{"--json", "info", "good.kin"},
       "kin: '--json' is an option of kin info: give it after 'info'",
       true},
      {{"--nope"}, "kin: no option '--nope' (kin --help lists them)", true},
      {{"info"},
       "kin: info: no FILE given (usage: kin info [options] FILE...; kin "
       "info --help tells more)",
       true},
      {{"dump", "good.kin", "good.kin"},
       "kin: dump: unexpected argument 'good.kin' (usage: kin dump [options] "
       "FILE; kin dump --help tells more)",
       true},
      {{"dump", "good.kin", "--frames"},
       "kin: dump: --frames needs a value (A:B) (usage: kin dump [options] "
       "FILE; kin dump --help tells more)",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const KinRun run = Kin(c.args);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("", run.out);
    const std::string own = run_kin::KinOwnLines(run.err);
    EXPECT_EQ(1, std::count(own.begin(), own.end(), '\n')) << own;
    if (c.whole) {
      EXPECT_EQ(c.line + "\n", own);
    } else {
      EXPECT_EQ(0u, own.find(c.line)) << own;
    }
  }
}

TEST_F(KinHelp, VersionIsTheProjects) {
  for (const char* flag : {"--version", "-V"}) {
    const KinRun run = Kin({flag});
    EXPECT_EQ(0, run.exitCode) << flag;
    EXPECT_EQ(std::string("kin ") + KIN_PROJECT_VERSION + "\n", run.out);
    EXPECT_EQ("", run_kin::KinOwnLines(run.err));
    // A command's --version points to kin's own.
    const KinRun command = Kin({"info", flag});
    EXPECT_EQ(1, command.exitCode) << flag;
    EXPECT_EQ(std::string("kin: info: no option '") + flag +
                  "': the version is kin's own (kin --version)\n",
              run_kin::KinOwnLines(command.err));
  }
}

// `kin help COMMAND` is `kin COMMAND --help`; each command's help starts
// with its own usage line and tells of itself.
TEST_F(KinHelp, HelpOfEachCommandIsItsOwn) {
  const KinRun top = Kin({"help"});
  ASSERT_EQ(0, top.exitCode);
  EXPECT_EQ(top.out, Kin({"--help"}).out);
  EXPECT_EQ(0u, top.out.find("Usage: kin COMMAND [options] ...\n")) << top.out;
  const std::vector<std::string> commands = Commands();
  for (const char* always : {"info", "dump", "validate", "help"}) {
    EXPECT_NE(commands.end(),
              std::find(commands.begin(), commands.end(), always))
        << always;
  }
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const KinRun help = Kin({"help", command});
    EXPECT_EQ(0, help.exitCode);
    EXPECT_EQ("", run_kin::KinOwnLines(help.err));
    EXPECT_EQ(help.out, Kin({command, "--help"}).out);
    EXPECT_EQ(0u, help.out.find("Usage: kin " + command + " ")) << help.out;
    EXPECT_EQ(std::string::npos, help.out.find("COMMAND --help")) << help.out;
    if (command != "export") {
      // Only kin export writes KIN files named after clips.
      EXPECT_EQ(std::string::npos, help.out.find(".kin;")) << help.out;
      EXPECT_EQ(std::string::npos, help.out.find("<stem>_")) << help.out;
    }
  }
  const struct {
    const char* command;
    const char* usage;
  } usages[] = {
      {"info", "Usage: kin info [options] FILE...\n"},
      {"dump", "Usage: kin dump [options] FILE\n"},
      {"validate", "Usage: kin validate [options] FILE...\n"},
      {"help", "Usage: kin help [options] [COMMAND]\n"},
  };
  for (const auto& u : usages) {
    EXPECT_EQ(0u, Kin({"help", u.command}).out.find(u.usage)) << u.command;
  }
}

// Help fills the width it is given, and no more: $COLUMNS, held between 40
// and 100; 80 when stdout is no terminal.
TEST_F(KinHelp, HelpIsWrappedToTheWidth) {
  const struct {
    const char* columns;  // null: unset
    size_t width;
  } widths[] = {
      {nullptr, 80}, {"60", 60}, {"10", 40}, {"500", 100}, {"abc", 80}};
  for (const auto& w : widths) {
    SCOPED_TRACE(w.columns == nullptr ? "unset" : w.columns);
    if (w.columns != nullptr) setenv("COLUMNS", w.columns, 1);
    size_t widest = 0;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"info", "--help"},
                                               {"dump", "--help"},
                                               {"validate", "--help"}}) {
      const KinRun run = Kin(args);
      ASSERT_EQ(0, run.exitCode);
      std::istringstream lines(run.out);
      for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        const bool oneWord = start == std::string::npos ||
                             line.find(' ', start) == std::string::npos;
        if (!oneWord) {
          EXPECT_LE(line.size(), w.width) << line;
        }
        widest = std::max(widest, line.size());
      }
    }
    // The lines do fill it: none is wrapped well short of the width.
    EXPECT_GT(widest, w.width - 10);
    unsetenv("COLUMNS");
  }
}

// Help on a terminal fills the terminal's width, which $COLUMNS, when set,
// overrides.
TEST_F(KinHelp, HelpOnATerminalFillsItsWidth) {
  for (const char* columns : {static_cast<const char*>(nullptr), "70"}) {
    SCOPED_TRACE(columns == nullptr ? "unset" : columns);
    if (columns != nullptr) setenv("COLUMNS", columns, 1);
    const std::string out = OnTerminal({"dump", "--help"}, 52);
    unsetenv("COLUMNS");
    const size_t width = columns == nullptr ? 52 : 70;
    ASSERT_EQ(0u, out.find("Usage: kin dump")) << out;
    size_t widest = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), width) << line;
      widest = std::max(widest, line.size());
    }
    EXPECT_GT(widest, width - 10);
  }
}

}  // namespace
