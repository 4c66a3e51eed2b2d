/*
 * Takes single sessions through their life with real shells: start, size, input, output,
 * interrupt, exit and kill. Commands go in through the same registry the page uses, and the
 * results are read from the events gathered in the sink, from the process table and from the count
 * of open descriptors. Since a terminal echoes what is typed, the tests look for text that appears
 * only in a command's output, or only past an offset noted beforehand.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.hpp"
#include "terminal_test_support.hpp"

namespace norb::test_support {
namespace {

namespace fs = std::filesystem;

// A scratch folder holding one file.
class Scratch : public test::TempDir {
 public:
  // The file serves as a path that exists but is no folder, and as something recognisable to hold
  // open in the descriptor test.
  Scratch() { test::write_text(path() / "file.txt", "not a folder"); }
};

// A repeated spawn of a running id must succeed without effect: same process, no new child, and
// the new size ignored until a real resize asks for one.
TEST_F(TerminalTest, SecondSpawnOfAnIdStartsNothingAndKeepsTheFirstSize) {
  spawn("t", {{"cols", 80}, {"rows", 24}});
  const auto shell = terminals_.process_id("t");
  ASSERT_TRUE(shell);
  const auto children = own_children();

  spawn("t", {{"cols", 132}, {"rows", 50}});
  EXPECT_EQ(terminals_.process_id("t"), shell);
  // Looks only for newcomers instead of comparing the lists, so a child that ended in between does
  // not fail the test.
  for (std::uint32_t child : own_children()) {
    EXPECT_NE(std::find(children.begin(), children.end(), child), children.end())
        << "second spawn started process " << child;
  }
  // stty prints rows before columns, so 80 by 24 reads as "24 80"; the size of the second spawn
  // would have read "50 132".
  EXPECT_EQ(run("t", "SIZE", "$(stty size)"), "24 80");

  EXPECT_EQ(answer("terminal_resize", {{"id", "t"}, {"cols", 100}, {"rows", 30}}), Json(nullptr));
  EXPECT_EQ(run("t", "SIZE", "$(stty size)"), "30 100");
}

// Each case starts a shell and asks it for $0, the name it was started under, and for its physical
// folder. Together they show which shell and folder were chosen after cleaning and fallback.
TEST_F(TerminalTest, ShellAndFolderAreCleanedAndCheckedBeforeUse) {
  const Scratch scratch;
  const std::string dir = scratch.path().string();
  // A shell without a usable folder of its own starts where the host runs.
  const std::string host_dir = fs::current_path().string();
  using namespace std::string_literals;
  struct Case {
    const char* name;
    const char* shell_env;  // nullptr: SHELL unset
    Json shell;             // null: not passed
    Json cwd;
    std::string expected_shell;
    std::string expected_dir;
  };
  const Case cases[] = {
      {"defaults", "/bin/dash", nullptr, nullptr, "/bin/dash", host_dir},
      {"blank shell is the default", "/bin/dash", " \t\u3000 ", dir, "/bin/dash", dir},
      {"no SHELL falls back to /bin/sh", nullptr, "", nullptr, "/bin/sh", host_dir},
      {"empty SHELL falls back to /bin/sh", "", nullptr, nullptr, "/bin/sh", host_dir},
      {"shell with NULs and blanks", "/bin/dash", " \0/bin/sh\0\t"s, nullptr, "/bin/sh", host_dir},
      {"folder with NULs and blanks", "/bin/dash", nullptr, "\0 "s + dir + "\u3000\0\n"s,
       "/bin/dash", dir},
      {"a file is not a folder", "/bin/dash", nullptr, dir + "/file.txt", "/bin/dash", host_dir},
      {"missing folder", "/bin/dash", nullptr, dir + "/missing", "/bin/dash", host_dir},
      {"blank folder", "/bin/dash", nullptr, "  ", "/bin/dash", host_dir},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // NOLINTBEGIN(concurrency-mt-unsafe): no shell is starting meanwhile.
    if (c.shell_env == nullptr) {
      ::unsetenv("SHELL");
    } else {
      ::setenv("SHELL", c.shell_env, 1);
    }
    // A fresh id per case, because a spawn under a running id would change nothing and the case
    // would test the previous shell.
    const std::string id = "launch-" + std::to_string(n++);
    spawn(id, {{"shell", c.shell}, {"cwd", c.cwd}});
    ::setenv("SHELL", "/bin/dash", 1);
    // NOLINTEND(concurrency-mt-unsafe)
    EXPECT_EQ(run(id, "WHERE", "$0 $(pwd -P)"), c.expected_shell + " " + c.expected_dir);
    EXPECT_EQ(answer("terminal_kill", {{"id", id}}), Json(nullptr));
  }
}

// The exit event is the last step of a session's end: by the time it is seen, the process has been
// reaped and the id can be used again.
TEST_F(TerminalTest, ShellThatExitsReportsItsCodeOnceAndFreesTheId) {
  spawn("t");
  const auto shell = terminals_.process_id("t");
  ASSERT_TRUE(shell);
  EXPECT_EQ(answer("terminal_write", {{"id", "t"}, {"data", "exit 3\r"}}), Json(nullptr));

  auto exit = sink_.wait_for_exit("t");
  ASSERT_TRUE(exit);
  // Compares the whole object, so an extra field would fail as well as a wrong code.
  EXPECT_EQ(*exit, (Json{{"id", "t"}, {"code", 3}}));
  // Neither this nor the next check polls; a page that reacts to the event by spawning again
  // relies on both being done.
  EXPECT_TRUE(reaped(*shell));
  EXPECT_FALSE(terminals_.process_id("t"));

  spawn("t");
  EXPECT_NE(terminals_.process_id("t"), shell);
  EXPECT_EQ(run("t", "AGAIN", "$((40 + 2))"), "42");
  // Still one after the second spawn: the new shell under the same id is running and has reported
  // nothing.
  EXPECT_EQ(sink_.exits("t").size(), 1U);
}

// A killed session sends no exit event, and later calls on its id behave as for one that never
// existed.
TEST_F(TerminalTest, KilledSessionEndsSilentlyAndItsIdAnswersNothing) {
  const std::size_t descriptors = open_descriptor_count();
  spawn("t");
  const auto shell = terminals_.process_id("t");
  ASSERT_TRUE(shell);
  EXPECT_EQ(run("t", "UP", "yes"), "yes");

  EXPECT_EQ(answer("terminal_kill", {{"id", "t"}}), Json(nullptr));
  EXPECT_TRUE(eventually([&] { return reaped(*shell); }));
  // Besides the process, the threads must be done with the terminal, which the descriptor count
  // shows.
  EXPECT_TRUE(eventually([&] { return open_descriptor_count() == descriptors; }));

  // The page may still have calls under way when a session ends, so these succeed without effect,
  // and interrupt answers that there was no job.
  EXPECT_EQ(answer("terminal_write", {{"id", "t"}, {"data", "echo hi\r"}}), Json(nullptr));
  EXPECT_EQ(answer("terminal_resize", {{"id", "t"}, {"cols", 10}, {"rows", 10}}), Json(nullptr));
  EXPECT_EQ(answer("terminal_interrupt", {{"id", "t"}}), Json(false));
  EXPECT_EQ(answer("terminal_kill", {{"id", "t"}}), Json(nullptr));
  // The reader has let go of the terminal; give it a moment to have sent anything it would.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(sink_.exits("t").empty());
}

// The processes of the shell's tree other than the shell and `besides`.
std::vector<std::uint32_t> running_under(std::uint32_t shell,
                                         const std::vector<std::uint32_t>& besides = {}) {
  auto snapshot = platform::process_snapshot();
  std::vector<std::uint32_t> found;
  for (std::uint32_t pid : platform::process_tree(snapshot.value(), shell)) {
    // A process may sit in the snapshot and yet have ended, so each one is asked again before it
    // counts as running.
    if (pid != shell && std::find(besides.begin(), besides.end(), pid) == besides.end() &&
        !ended(pid)) {
      found.push_back(pid);
    }
  }
  return found;
}

// Interrupts twice: at the prompt with only a background job, where the answer is false, and
// during a foreground command, where it is true. The shell and the background sleep have to
// outlive both.
TEST_F(TerminalTest, InterruptSignalsTheForegroundJobAndSparesTheShellAndBackgroundJobs) {
  spawn("t");
  const auto shell = terminals_.process_id("t");
  ASSERT_TRUE(shell);
  EXPECT_EQ(run("t", "IDLE", "yes"), "yes");

  write("t", "sleep 300 &\r");
  std::vector<std::uint32_t> background;
  // The assignment inside the condition keeps the list from the last poll, so background holds
  // exactly the one sleep found.
  ASSERT_TRUE(eventually([&] { return (background = running_under(*shell)).size() == 1; }));
  EXPECT_EQ(run("t", "JOB", "started"), "started");
  // At the prompt only the shell hears it: no job is interrupted. A shell drops
  // what was typed before it got to the signal, so the test waits for the prompt.
  std::size_t from = sink_.output("t").size();
  // The offset was noted before the interrupt, so the wait below can be met only by a prompt
  // printed after it, not by an older one.
  EXPECT_EQ(answer("terminal_interrupt", {{"id", "t"}}), Json(false));
  ASSERT_TRUE(sink_.wait_for_output("t", "$ ", from));
  EXPECT_EQ(run("t", "STILL", "here"), "here");

  // sh -c with two commands keeps running as the shell's child, sleep as its grandchild.
  write("t", "sh -c 'sleep 301; echo never-printed'\r");
  std::vector<std::uint32_t> command;
  // At least two: the inner sh and its sleep. Interrupting sooner could catch the inner shell
  // before it had started the sleep.
  ASSERT_TRUE(
      eventually([&] { return (command = running_under(*shell, background)).size() >= 2; }));

  // Moved up again, since the prompts seen so far would satisfy the next wait at once.
  from = sink_.output("t").size();
  EXPECT_EQ(answer("terminal_interrupt", {{"id", "t"}}), Json(true));
  for (std::uint32_t pid : command) {
    EXPECT_TRUE(eventually([&] { return ended(pid); })) << "process " << pid << " survived";
  }
  ASSERT_TRUE(sink_.wait_for_output("t", "$ ", from));
  EXPECT_EQ(run("t", "AFTER", "$((6 * 7))"), "42");
  EXPECT_EQ(terminals_.process_id("t"), shell);
  EXPECT_FALSE(ended(*shell));
  EXPECT_FALSE(ended(background.front())) << "the background job was interrupted too";
  // The echoed command has a quote after never-printed, while echo's own output would have a
  // carriage return there. Searching with \r therefore finds only the output.
  EXPECT_EQ(sink_.output("t").find("never-printed\r"), std::string::npos);
}

// Python turns the interrupt into an exception and goes on, so the host must send the signal
// without ending the program itself.
TEST_F(TerminalTest, InterruptLeavesItToTheProgramWhatToDo) {
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) {  // NOLINT(concurrency-mt-unsafe)
    GTEST_SKIP() << "no python3";
  }
  spawn("py");
  EXPECT_EQ(run("py", "READY", "yes"), "yes");
  write("py", "python3 -q\r");
  ASSERT_TRUE(sink_.wait_for_output("py", ">>> "));
  // The word is put together from two pieces so that the echoed line does not contain it. Seeing
  // it whole means the statement is running and the interrupt will not land at the Python prompt.
  write("py", "import time; print('SLEE' + 'PING'); time.sleep(60)\r");
  ASSERT_TRUE(sink_.wait_for_output("py", "SLEEPING\r\n"));

  // True although the program survives: the answer says that a job held the foreground, not that
  // it ended.
  EXPECT_EQ(answer("terminal_interrupt", {{"id", "py"}}), Json(true));
  ASSERT_TRUE(sink_.wait_for_output("py", "KeyboardInterrupt"));
  const std::size_t after = sink_.output("py").size();
  write("py", "print(6 * 7)\r");
  // The line breaks on both sides make sure that 42 stands alone as printed output.
  EXPECT_TRUE(sink_.wait_for_output("py", "\r\n42\r\n", after)) << "the REPL no longer answers";
}

// Walking down from the shell is not enough to find everything a session started. This test has
// one job still in the tree and one outside it, and both must end.
TEST_F(TerminalTest, KillEndsEveryProcessTheSessionStarted) {
  spawn("t");
  const auto shell = terminals_.process_id("t");
  ASSERT_TRUE(shell);
  EXPECT_EQ(run("t", "READY", "yes"), "yes");
  // A job in a process group of its own, and one whose parent ended, so that
  // it is no longer in the shell's tree at all.
  write("t", "sleep 300 &\r");
  // The subshell ends right after starting its sleep, which then gets another parent but stays in
  // the terminal's session.
  write("t", "(sleep 301 &)\r");
  EXPECT_EQ(run("t", "STARTED", "yes"), "yes");
  std::vector<std::uint32_t> members;
  // Members are found by session id, which a new parent does not change: the shell and two sleeps
  // make three.
  ASSERT_TRUE(eventually([&] {
    members = platform::session_members(platform::process_snapshot().value(), *shell);
    return members.size() == 3;
  }));
  // Confirms the setup: with the orphan outside the tree, at most the first sleep is found under
  // the shell.
  ASSERT_LT(running_under(*shell).size(), 2U) << "the orphan is still in the tree";

  EXPECT_EQ(answer("terminal_kill", {{"id", "t"}}), Json(nullptr));
  for (std::uint32_t pid : members) {
    EXPECT_TRUE(eventually([&] { return ended(pid); })) << "process " << pid << " survived";
  }
}

// Follows one flood through stall, acknowledgement and finish, then stalls a second one to show
// that a waiting reader can still be killed.
TEST_F(TerminalTest, OutputWaitsForThePageOnceTheBacklogPassesTheHighWatermark) {
  const std::size_t descriptors = open_descriptor_count();
  spawn("t");
  EXPECT_EQ(run("t", "READY", "yes"), "yes");
  const std::size_t start = sink_.output("t").size();
  // About 20 MB, nearly ten times the high watermark, so the reader has to stop on the way. The
  // shell joins D""ONE into DONE, while the echoed line keeps the quotes and cannot be taken for
  // the end.
  write("t", "head -c 20000000 /dev/zero | tr '\\0' x; echo; echo D\"\"ONE\r");
  ASSERT_TRUE(eventually([&] { return sink_.output("t").size() >= kTerminalHighWatermark; }));
  // Nothing more comes while the page is behind.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t stalled = sink_.output("t").size();
  // A read begun just below the mark may still add its full size, so the limit is 2097152 + 8192 =
  // 2105344 bytes.
  EXPECT_LE(stalled, kTerminalHighWatermark + kTerminalReadSize);
  EXPECT_EQ(sink_.output("t").find("DONE"), std::string::npos);

  // Acknowledging below the low watermark lets it go on; acknowledging all of it runs it out.
  std::size_t acknowledged = 0;
  // Each turn acknowledges what has arrived since the one before. The length is taken once, so
  // output that comes in during the call is left for the next turn and not lost or counted twice.
  ASSERT_TRUE(eventually([&] {
    const std::size_t now = sink_.output("t").size();
    EXPECT_EQ(answer("terminal_ack", {{"id", "t"}, {"bytes", now - acknowledged}}), Json(nullptr));
    acknowledged = now;
    return sink_.output("t").find("DONE\r\n", start) != std::string::npos;
  }));
  // The peak covers the whole run, including moments between polls that the test could not see.
  EXPECT_LE(*terminals_.peak_backlog("t"), kTerminalHighWatermark + kTerminalReadSize);
  for (const auto& event : sink_.events()) {
    EXPECT_EQ(event.window, "main") << event.name << " went to every window";
  }

  // A session stalled on its page still ends at once when killed.
  write("t", "cat /dev/zero\r");
  // The first flood was acknowledged up to this offset, so another high watermark beyond it means
  // the reader has stopped again.
  ASSERT_TRUE(eventually(
      [&] { return sink_.output("t").size() >= acknowledged + kTerminalHighWatermark; }));
  // The reader is waiting for the page and not for the terminal, so closing the console would not
  // be enough; the kill has to wake it as well.
  terminals_.kill("t");
  EXPECT_TRUE(eventually([&] { return open_descriptor_count() == descriptors; }))
      << "the reader still holds the terminal";
}

// printf repeats its format for each of the 20000 arguments, and %.0s uses one up without printing
// it, which leaves 60000 bytes of euro signs. 8192 is not a multiple of three, so a full read cuts
// a character, and the pieces must join up again unchanged.
TEST_F(TerminalTest, OutputArrivesExactlyInReadsOfAtMost8KiB) {
  spawn("t");
  // 20000 three-byte characters: far more than one read, so characters get split.
  EXPECT_EQ(
      answer("terminal_write",
             {{"id", "t"}, {"data", "printf '%.0s\u20ac' $(seq 20000); echo; echo D\"\"ONE\r"}}),
      Json(nullptr));
  ASSERT_TRUE(sink_.wait_for_output("t", "DONE\r\n"));

  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    expected += "\u20ac";
  }
  EXPECT_NE(sink_.output("t").find(expected + "\r\nDONE"), std::string::npos);
  std::size_t reads = 0;
  for (const auto& event : sink_.events()) {
    if (event.name == "terminal:data") {
      ++reads;
      // The fields hold the id alone; the output travels as raw bytes beside them, so a character
      // cut in half needs no repair.
      EXPECT_EQ(event.fields, (Json{{"id", "t"}}));
      EXPECT_GE(event.bytes.size(), 1U);
      EXPECT_LE(event.bytes.size(), 8192U);
    }
  }
  // 60000 / 8192 is 7 in whole numbers, the fewest events that could have carried the text.
  EXPECT_GE(reads, expected.size() / 8192);
}

// A descriptor that leaked into a shell would keep another session's terminal open after its kill.
// Each shell lists its own descriptors and counts those that name a terminal's controlling side or
// the opened file.
TEST_F(TerminalTest, ShellsInheritNoDescriptorOfTheHostOrOtherSessions) {
  const Scratch scratch;
  // Opened without O_CLOEXEC, like a careless library would.
  const int canary = ::open((scratch.path() / "file.txt").c_str(), O_RDONLY);  // NOLINT
  ASSERT_GE(canary, 0);
  spawn("first");
  spawn("second");
  // The second shell comes first because it started while the first session's terminal was open in
  // the host. Its own side of the terminal is a pts device and does not match ptmx.
  EXPECT_EQ(run("second", "LEAKS", "$(ls -l /proc/$$/fd | grep -c -e ptmx -e file.txt)"), "0");
  EXPECT_EQ(run("first", "LEAKS", "$(ls -l /proc/$$/fd | grep -c -e ptmx -e file.txt)"), "0");
  ::close(canary);
}

// Bad arguments are refused with a message naming the key, before any session is looked up; a
// well-formed call on an unknown id simply has no effect.
TEST_F(TerminalTest, CommandArgumentsAreCheckedAndUnknownIdsAreNoErrors) {
  struct Case {
    const char* command;
    Json args;
    std::string error;  // empty: the call succeeds with `result`
    Json result;
  };
  // Sizes must be whole numbers that fit 16 bits, so -1, 65536, 80.5 and the string "24" are
  // refused while 65535 and 0 pass. The missing shell shows that a failed start reaches the caller
  // with the system's reason.
  const Case cases[] = {
      {"terminal_spawn", {{"cols", 80}, {"rows", 24}}, "missing required key `id`", {}},
      {"terminal_spawn", {{"id", "x"}, {"rows", 24}}, "missing required key `cols`", {}},
      {"terminal_spawn", {{"id", "x"}, {"cols", -1}, {"rows", 24}}, "invalid args `cols`", {}},
      {"terminal_spawn", {{"id", "x"}, {"cols", 65536}, {"rows", 24}}, "invalid args `cols`", {}},
      {"terminal_spawn", {{"id", "x"}, {"cols", 80.5}, {"rows", 24}}, "invalid args `cols`", {}},
      {"terminal_spawn", {{"id", "x"}, {"cols", 80}, {"rows", "24"}}, "invalid args `rows`", {}},
      {"terminal_spawn",
       {{"id", "x"}, {"cols", 80}, {"rows", 24}, {"cwd", 5}},
       "invalid args `cwd`",
       {}},
      {"terminal_spawn",
       {{"id", "x"}, {"cols", 80}, {"rows", 24}, {"shell", "/nonexistent/shell"}},
       "failed to start `/nonexistent/shell`: No such file or directory",
       {}},
      {"terminal_write", {{"id", "x"}}, "missing required key `data`", {}},
      {"terminal_write", {{"id", "x"}, {"data", "ls\r"}}, "", nullptr},
      {"terminal_ack", {{"id", "x"}}, "missing required key `bytes`", {}},
      {"terminal_ack", {{"id", "x"}, {"bytes", -1}}, "invalid args `bytes`", {}},
      {"terminal_ack", {{"id", "x"}, {"bytes", 4096}}, "", nullptr},
      {"terminal_resize", {{"id", "x"}, {"cols", 80}}, "missing required key `rows`", {}},
      {"terminal_resize", {{"id", "x"}, {"cols", 65535}, {"rows", 0}}, "", nullptr},
      {"terminal_interrupt", Json::object(), "missing required key `id`", {}},
      {"terminal_interrupt", {{"id", "x"}}, "", false},
      {"terminal_kill", {{"id", "x"}}, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto result = call(c.command, c.args);
    // An empty error marks a call that must succeed, and only then is the expected result
    // compared.
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(result.value(), c.result);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message, c.error);
    }
  }
  // Input and acknowledgements are taken on the main thread, in the order the
  // page sent them; the session's own writer keeps that order.
  for (const char* name : {"terminal_write", "terminal_ack", "terminal_interrupt"}) {
    EXPECT_EQ(registry_.find(name)->thread, CommandThread::Main) << name;
  }
  // The failed spawn left nothing behind.
  EXPECT_FALSE(terminals_.process_id("x"));
  // The shell that could not be started must not remain as an unreaped child either.
  EXPECT_TRUE(own_children().empty());
}

}  // namespace
}  // namespace norb::test_support
