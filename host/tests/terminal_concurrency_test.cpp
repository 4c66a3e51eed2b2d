/*
 * Runs the terminal commands from several threads at once, and against shells that do not read,
 * then checks that no process, descriptor or stray exit event is left. The tests share the
 * fixture's manager and event sink. Where open descriptors are compared, the count is taken before
 * the first spawn, so the end state must match it exactly. What ends after a kill is polled with
 * eventually(), since threads and processes may still be winding down when the call returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/worker_pool.hpp"
#include "terminal_test_support.hpp"

namespace norb::test_support {
namespace {

// Six threads make 40 random calls each on three ids, so spawns, kills, resizes and interrupts
// keep hitting sessions that other threads are just starting or ending.
TEST_F(TerminalTest, ConcurrentCallsOnSharedAndSeparateIdsLeaveNothingBehind) {
  const std::size_t descriptors = open_descriptor_count();
  const std::vector<std::string> ids = {"a", "b", "c"};
  // Recorded here on one thread, because the workers go through call() and must not touch this
  // shared set while they race.
  spawned_.insert(ids.begin(), ids.end());
  constexpr int kThreads = 6;
  constexpr int kCalls = 40;
  std::atomic<int> failures{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Seeding with the thread's number gives each thread the same series of calls in every run;
      // only the interleaving differs.
      std::mt19937 random(static_cast<std::mt19937::result_type>(t));
      // Holds the early threads until the sixth has arrived; otherwise the first could finish its
      // calls before the last is even created.
      start.arrive_and_wait();
      for (int i = 0; i < kCalls; ++i) {
        const std::string& id = ids[random() % ids.size()];
        // Starts out as a success, so the write case, which drops its answer, passes the check
        // below.
        Result<Json> result = Json(nullptr);
        switch (random() % 5) {
          case 0:
            result = call("terminal_spawn", {{"id", id}, {"cols", 80}, {"rows", 24}});
            break;
          case 1:
            result = call("terminal_kill", {{"id", id}});
            break;
          case 2:
            // May fail when the session is killed under it; that is no fault.
            (void)call("terminal_write", {{"id", id}, {"data", "echo x\r"}});
            break;
          case 3:
            // Gives 20 to 219 columns and 5 to 64 rows, sizes the command accepts.
            result = call("terminal_resize",
                          {{"id", id}, {"cols", 20 + random() % 200}, {"rows", 5 + random() % 60}});
            break;
          default:
            result = call("terminal_interrupt", {{"id", id}});
            break;
        }
        if (!result.ok()) {
          ADD_FAILURE() << result.error().message;
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  // Which ids still run depends on the interleaving, so each one is killed; an id without a
  // session is no error.
  for (const std::string& id : ids) {
    terminals_.kill(id);
  }
  EXPECT_TRUE(eventually([] { return own_children().empty(); })) << "a shell leaked";
  // The count only comes back to the start value once the reader and writer threads of every
  // killed session have let go of their terminal.
  EXPECT_TRUE(eventually([&] { return open_descriptor_count() == descriptors; }))
      << "a descriptor leaked";
  // No shell ended by itself, so no exit may have been reported, except for an
  // interrupt that came before the shell took charge of its signals (130, as
  // in any terminal).
  for (const auto& event : sink_.events()) {
    if (event.name == "terminal:exit") {
      EXPECT_EQ(event.fields.value("code", 0U), 130U) << event.fields.dump();
    }
  }
}

// The threads all ask for the same id at the same moment. Each must be told it succeeded, though
// only one shell may remain.
TEST_F(TerminalTest, RacingSpawnsOfOneIdLeaveExactlyOneShell) {
  constexpr int kThreads = 6;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        auto result = call("terminal_spawn", {{"id", "race"}, {"cols", 80}, {"rows", 24}});
        EXPECT_TRUE(result.ok()) << result.error().message;
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    spawned_.insert("race");
    const auto shell = terminals_.process_id("race");
    ASSERT_TRUE(shell);
    // Displaced shells are killed and reaped; the winner answers.
    EXPECT_TRUE(eventually([&] { return own_children() == std::vector<std::uint32_t>{*shell}; }));
    // The shell itself expands $$ to its process id, which proves that the console kept under this
    // id belongs to the very process the manager reports.
    EXPECT_EQ(run("race", "WINNER", "$$"), std::to_string(*shell));
    terminals_.kill("race");
    EXPECT_TRUE(eventually([] { return own_children().empty(); }));
  }
  EXPECT_TRUE(sink_.exits("race").empty());
}

std::string flood_of_input() {
  // Far more than a terminal's input queue holds while nobody reads it.
  std::string flood;
  for (int i = 0; i < 16384; ++i) {
    flood += "0123456789012345678901234567890123456789012345678901234567890123\n";
  }
  return flood;
}

// A blocked write must hold up neither the caller nor another session, and a kill must still be
// able to free it.
TEST_F(TerminalTest, WriteStuckOnAShellThatDoesNotReadBlocksOnlyItsOwnSession) {
  const std::size_t descriptors = open_descriptor_count();
  spawn("stuck");
  const auto shell = terminals_.process_id("stuck");
  ASSERT_TRUE(shell);
  write("stuck", "sleep 300\r");
  // Once sleep shows up as a child, the shell is waiting for it and has stopped reading, so the
  // input that follows piles up.
  ASSERT_TRUE(eventually([&] {
    return !platform::child_processes(platform::process_snapshot().value(), *shell).empty();
  }));

  // Every call returns at once; the session's writer waits for the program.
  write("stuck", flood_of_input());
  write("stuck", "echo queued behind\r");
  spawn("other");
  EXPECT_EQ(run("other", "FREE", "yes"), "yes");
  // Resizing does not pass through the input queue, so it works while the writer is blocked.
  EXPECT_EQ(answer("terminal_resize", {{"id", "stuck"}, {"cols", 90}, {"rows", 30}}),
            Json(nullptr));

  EXPECT_EQ(answer("terminal_kill", {{"id", "stuck"}}), Json(nullptr));
  EXPECT_TRUE(eventually([&] { return reaped(*shell); }));
  terminals_.kill("other");
  EXPECT_TRUE(eventually([&] { return open_descriptor_count() == descriptors; }))
      << "the stuck writer still holds the terminal";
}

// At exit every session ends with everything it started, before kill_all returns.
TEST_F(TerminalTest, ExitEndsEverySessionAndItsJobs) {
  spawn("stuck");
  spawn("jobs");
  const auto stuck_shell = terminals_.process_id("stuck");
  const auto jobs_shell = terminals_.process_id("jobs");
  ASSERT_TRUE(stuck_shell && jobs_shell);
  write("stuck", "sleep 300\r");
  write("jobs", "sleep 301 &\r");
  std::vector<std::uint32_t> started;
  // Four processes are the two shells and one sleep each. Waiting for all of them keeps a sleep
  // that has not started yet from being left off the list checked below.
  ASSERT_TRUE(eventually([&] {
    auto snapshot = platform::process_snapshot().value();
    started = platform::session_members(snapshot, *stuck_shell);
    auto jobs = platform::session_members(snapshot, *jobs_shell);
    started.insert(started.end(), jobs.begin(), jobs.end());
    return started.size() == 4;
  }));
  write("stuck", flood_of_input());

  terminals_.kill_all();
  // Asked without polling: the sessions must already be gone from the manager when kill_all()
  // returns.
  EXPECT_FALSE(terminals_.process_id("stuck"));
  EXPECT_FALSE(terminals_.process_id("jobs"));
  for (std::uint32_t pid : started) {
    EXPECT_TRUE(eventually([&] { return ended(pid); })) << "process " << pid << " survived";
  }
  EXPECT_TRUE(sink_.exits("stuck").empty());
  EXPECT_TRUE(sink_.exits("jobs").empty());
}

}  // namespace
}  // namespace norb::test_support
