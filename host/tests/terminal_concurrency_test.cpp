/*
 * Calls the terminal commands from several threads at once, against real shells, and checks what
 * is left behind: child processes, open descriptors and exit events. Two tests release six threads
 * together through a latch, so that their calls collide on shared ids. The other two flood a shell
 * that has stopped reading, then show that the blocked write holds up neither other calls nor the
 * shutdown of a worker pool. Results that settle after a call has returned are polled with
 * eventually, which gives up after 30 seconds.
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

TEST_F(TerminalTest, ConcurrentCallsOnSharedAndSeparateIdsLeaveNothingBehind) {
  const std::size_t descriptors = open_descriptor_count();
  const std::vector<std::string> ids = {"a", "b", "c"};
  // The threads below use call() directly, which does not record ids, so they are entered here for
  // TearDown. Doing it before the threads start also keeps them off this unlocked set.
  spawned_.insert(ids.begin(), ids.end());
  constexpr int kThreads = 6;
  constexpr int kCalls = 40;
  std::atomic<int> failures{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Seeding with the thread number gives each thread the same sequence of calls on every run;
      // how the threads interleave still varies.
      std::mt19937 random(static_cast<std::mt19937::result_type>(t));
      start.arrive_and_wait();
      for (int i = 0; i < kCalls; ++i) {
        const std::string& id = ids[random() % ids.size()];
        // Starts out as a success, so the write case, which drops its own result, passes the check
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
            // Sizes vary from 20 to 219 columns and from 5 to 64 rows.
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
  // Which ids still have a shell depends on how the calls interleaved, so all three are killed.
  for (const std::string& id : ids) {
    terminals_.kill(id);
  }
  EXPECT_TRUE(eventually([] { return own_children().empty(); })) << "a shell leaked";
  EXPECT_TRUE(eventually([&] { return open_descriptor_count() == descriptors; }))
      << "a descriptor leaked";
  // No shell ended by itself, so no exit may have been reported.
  for (const auto& event : sink_.events()) {
    EXPECT_NE(event.name, "terminal:exit") << event.fields.dump();
  }
}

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
    // Recorded after the join because the set has no lock of its own.
    spawned_.insert("race");
    const auto shell = terminals_.process_id("race");
    ASSERT_TRUE(shell);
    // Displaced shells are killed and reaped; the winner answers.
    EXPECT_TRUE(eventually([&] { return own_children() == std::vector<std::uint32_t>{*shell}; }));
    // The shell expands $$ to its own process id, which ties the session that answers to the one
    // process left.
    EXPECT_EQ(run("race", "WINNER", "$$"), std::to_string(*shell));
    // Frees the id and waits for the shell to go, so that the next round starts with no children
    // and its spawns race for an unused id.
    terminals_.kill("race");
    EXPECT_TRUE(eventually([] { return own_children().empty(); }));
  }
  EXPECT_TRUE(sink_.exits("race").empty());
}

TEST_F(TerminalTest, WriteStuckOnAShellThatDoesNotReadBlocksNothingElse) {
  spawn("stuck");
  const auto shell = terminals_.process_id("stuck");
  ASSERT_TRUE(shell);
  EXPECT_EQ(answer("terminal_write", {{"id", "stuck"}, {"data", "sleep 300\r"}}), Json(nullptr));
  // Once the shell has a child, sleep is in the foreground and the shell is no longer taking
  // input. Flooding earlier could let it read part of the data.
  ASSERT_TRUE(eventually([&] {
    return !platform::child_processes(platform::process_snapshot().value(), *shell).empty();
  }));

  // Far more than a terminal's input queue holds while nobody reads it.
  std::string flood;
  // 16384 lines of 65 bytes make 1,064,960 bytes.
  for (int i = 0; i < 16384; ++i) {
    flood += "0123456789012345678901234567890123456789012345678901234567890123\n";
  }
  std::atomic<bool> returned{false};
  std::thread writer([&] {
    (void)call("terminal_write", {{"id", "stuck"}, {"data", flood}});
    returned = true;
  });

  spawn("other");
  EXPECT_EQ(run("other", "FREE", "yes"), "yes");
  // Resizes the very session whose write is blocked, so a lock held for the length of that write
  // would show up here.
  EXPECT_EQ(answer("terminal_resize", {{"id", "stuck"}, {"cols", 90}, {"rows", 30}}),
            Json(nullptr));
  EXPECT_FALSE(returned.load()) << "the write never blocked; the test proves nothing";

  // Killing the session is what releases the writer; it has to come before the join, which has no
  // timeout.
  EXPECT_EQ(answer("terminal_kill", {{"id", "stuck"}}), Json(nullptr));
  EXPECT_TRUE(eventually([&] { return returned.load(); })) << "the stuck write never returned";
  writer.join();
  EXPECT_TRUE(eventually([&] { return reaped(*shell); }));
}

// The exit path: commands run on worker threads that are joined at exit, and a
// write stuck on a shell that does not read must not hold that join up forever.
TEST_F(TerminalTest, ExitKillsEverySessionSoAStuckWriteLetsTheWorkersJoin) {
  spawn("stuck");
  spawn("idle");
  const auto stuck_shell = terminals_.process_id("stuck");
  const auto idle_shell = terminals_.process_id("idle");
  ASSERT_TRUE(stuck_shell && idle_shell);
  EXPECT_EQ(answer("terminal_write", {{"id", "stuck"}, {"data", "sleep 300\r"}}), Json(nullptr));
  ASSERT_TRUE(eventually([&] {
    return !platform::child_processes(platform::process_snapshot().value(), *stuck_shell).empty();
  }));

  std::string flood;
  for (int i = 0; i < 16384; ++i) {
    flood += "0123456789012345678901234567890123456789012345678901234567890123\n";
  }
  // With a single worker the stuck write occupies the whole pool. The pointer lets the test choose
  // when the pool is destroyed.
  auto workers = std::make_unique<WorkerPool>(1);
  std::atomic<bool> started{false};
  std::atomic<bool> returned{false};
  workers->post([&] {
    started = true;
    (void)call("terminal_write", {{"id", "stuck"}, {"data", flood}});
    returned = true;
  });
  // Makes sure the worker has picked up the job before the sessions are killed; otherwise the
  // write might find its session already gone and never block.
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  EXPECT_EQ(run("idle", "ALIVE", "yes"), "yes");
  EXPECT_FALSE(returned.load()) << "the write never blocked; the test proves nothing";

  terminals_.kill_all();
  std::atomic<bool> joined{false};
  // The pool is destroyed on a thread of its own, so a join that hangs becomes a timeout in the
  // test thread instead of freezing it.
  std::thread exiting([&] {
    workers.reset();
    joined = true;
  });
  const bool exited = eventually([&] { return joined.load(); });
  if (!exited) {
    terminals_.kill("stuck");  // let the test end
  }
  exiting.join();
  EXPECT_TRUE(exited) << "the workers could not be joined at exit";
  // The worker got past the write and finished its job before the pool was gone.
  EXPECT_TRUE(returned.load());
  EXPECT_FALSE(terminals_.process_id("stuck"));
  EXPECT_FALSE(terminals_.process_id("idle"));
  EXPECT_TRUE(eventually([&] { return reaped(*stuck_shell) && reaped(*idle_shell); }));
  EXPECT_TRUE(sink_.exits("stuck").empty());
  EXPECT_TRUE(sink_.exits("idle").empty());
}

}  // namespace
}  // namespace norb::test_support
