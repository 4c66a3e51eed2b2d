/*
 * Tests the process tree functions, first on invented snapshots whose order and oddities are
 * fixed, then on this process and on a real shell with children. The tree found for that shell is
 * recorded before it is terminated, because afterwards the parent links that held it together are
 * gone.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "platform/process_tree.hpp"
#include "terminal_test_support.hpp"

// POSIX leaves it to the program to declare this; posix_spawn() below passes it on as the child's
// environment.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace norb::platform {
namespace {

using Pids = std::vector<std::uint32_t>;

TEST(ProcessTree, WalksParentsBeforeChildrenAndSurvivesOddSnapshots) {
  struct Case {
    const char* name;
    std::vector<ProcessEntry> snapshot;
    std::uint32_t root;
    Pids children;
    Pids tree;
  };
  // In the first case root 10 yields its children 30 and 20 in snapshot order, then 31 from under
  // 30, while 40 belongs to process 1 and stays out. In the cycle, 20 leads back to 10, which is
  // already listed, so the walk ends with two entries. A root absent from the snapshot still heads
  // its tree.
  const Case cases[] = {
      {"children in snapshot order, grandchildren after",
       {{1, 0}, {10, 1}, {30, 10}, {20, 10}, {31, 30}, {40, 1}},
       10,
       {30, 20},
       {10, 30, 20, 31}},
      {"no children", {{1, 0}, {10, 1}}, 10, {}, {10}},
      {"root missing from the snapshot", {{30, 10}}, 10, {30}, {10, 30}},
      {"a parent cycle from reused ids", {{10, 20}, {20, 10}}, 10, {20}, {10, 20}},
      {"a process listed as its own parent", {{0, 0}, {5, 0}}, 0, {5}, {0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(child_processes(c.snapshot, c.root), c.children);
    EXPECT_EQ(process_tree(c.snapshot, c.root), c.tree);
  }
}

TEST(ProcessTree, SnapshotListsThisProcessUnderItsParent) {
  auto snapshot = process_snapshot();
  ASSERT_TRUE(snapshot.ok()) << snapshot.error().message;
  const auto self = static_cast<std::uint32_t>(::getpid());
  auto it = std::find_if(snapshot.value().begin(), snapshot.value().end(),
                         [&](const ProcessEntry& entry) { return entry.pid == self; });
  ASSERT_NE(it, snapshot.value().end());
  // The expected parent and session come straight from the system calls, independently of how the
  // snapshot was read.
  EXPECT_EQ(it->parent_pid, static_cast<std::uint32_t>(::getppid()));
  EXPECT_EQ(it->session_id, static_cast<std::uint32_t>(::getsid(0)));
}

TEST(ProcessTree, TerminateEndsTheWholeTree) {
  // sh with a background and a foreground sleep: a root with two children.
  std::array<char*, 4> argv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),    // NOLINT
                            const_cast<char*>("sleep 300 & sleep 301; :"), nullptr};  // NOLINT
  pid_t root = 0;
  ASSERT_EQ(::posix_spawn(&root, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
  const auto root_pid = static_cast<std::uint32_t>(root);
  Pids tree;
  // Three are the shell and both sleeps. The closing `:` gives the shell something left to do, so
  // it stays as the parent instead of turning into the last sleep.
  ASSERT_TRUE(test_support::eventually([&] {
    tree = process_tree(process_snapshot().value(), root_pid);
    return tree.size() == 3;
  }));

  EXPECT_TRUE(terminate_process_tree(root_pid).ok());
  int status = 0;
  // The root is this process's own child and must be reaped here; the sleeps are not, so they are
  // checked by id below.
  ASSERT_EQ(::waitpid(root, &status, 0), root);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  for (std::uint32_t pid : tree) {
    EXPECT_TRUE(test_support::eventually([&] { return test_support::ended(pid); }))
        << "process " << pid << " survived";
  }
}

TEST(ProcessTree, RefusesIdsThatNameProcessGroups) {
  // kill() reads 0 as "my own group" and negative values as groups.
  EXPECT_FALSE(terminate_process_tree(0).ok());
  // One above INT_MAX is 2147483648, which turns negative in a 32-bit pid_t and would then name a
  // group.
  EXPECT_FALSE(terminate_process_tree(static_cast<std::uint32_t>(INT_MAX) + 1).ok());
}

}  // namespace
}  // namespace norb::platform
