/*
 * Checks the parsers that turn the text of system tools and of /proc into process ids, socket
 * inodes and a yes or no on whether a process is Node. They work on plain strings, so the Windows
 * formats can be tested on any platform. The samples mix matching rows with near misses, and input
 * that does not fit gives an empty or negative result instead of an error.
 */
#include "platform/sweep_parsers.hpp"

#include <gtest/gtest.h>

namespace norb::platform {
namespace {

// Captured from `netstat.exe -ano -p TCP` (Windows line ends).
constexpr const char* kNetstat =
    "\r\n"
    "Active Connections\r\n"
    "\r\n"
    "  Proto  Local Address          Foreign Address        State           PID\r\n"
    "  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING       1048\r\n"
    "  TCP    127.0.0.1:28990        127.0.0.1:51234        TIME_WAIT       0\r\n"
    "  TCP    127.0.0.1:28990        0.0.0.0:0              LISTENING       7312\r\n"
    "  TCP    127.0.0.1:28990        0.0.0.0:0              LISTENING       9999\r\n";

TEST(NetstatListeningPid, TakesTheFirstListeningLineForThePort) {
  struct Case {
    const char* name;
    std::string output;
    std::optional<std::uint32_t> pid;
  };
  // In the captured output the TIME_WAIT row on the same port is passed over, and 7312 wins over
  // the later 9999. A listening row with an unreadable pid does not end the search, so 42 on the
  // next row is found. 4294967296 is one more than 32 bits can hold and is dropped rather than
  // wrapped to 0.
  const Case cases[] = {
      {"listener after a TIME_WAIT line", kNetstat, 7312},
      {"only TIME_WAIT", "  TCP    127.0.0.1:28990   127.0.0.1:5   TIME_WAIT   0\r\n",
       std::nullopt},
      {"other port", "  TCP    127.0.0.1:28991   0.0.0.0:0   LISTENING   55\r\n", std::nullopt},
      {"unparsable pid then a good one",
       "  TCP 127.0.0.1:28990 0.0.0.0:0 LISTENING x\n  TCP 127.0.0.1:28990 0.0.0.0:0 LISTENING 42",
       42},
      {"pid beyond 32 bits", "TCP 127.0.0.1:28990 0.0.0.0:0 LISTENING 4294967296\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(netstat_listening_pid(c.output, 28990), c.pid) << c.name;
  }
}

TEST(TasklistNamesNode, ComparesTheQuotedImageNameIgnoringAsciiCase) {
  struct Case {
    const char* output;
    bool node;
  };
  // The whole quoted name has to match, with or without `.exe`, so `nodejs.exe` is refused. The
  // quote must be the very first character: a leading space or an unquoted name does not count.
  const Case cases[] = {
      {"\"node.exe\",\"7312\",\"Console\",\"1\",\"85,104 K\"\r\n", true},
      {"\"Node.EXE\",\"7312\",\"Console\",\"1\",\"85,104 K\"\r\n", true},
      {"\"node\",\"7312\"", true},
      {"\"nodejs.exe\",\"7312\",\"Console\",\"1\",\"85,104 K\"\r\n", false},
      {" \"node.exe\",\"7312\"", false},
      {"node.exe 7312", false},
      {"INFO: No tasks are running which match the specified criteria.\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tasklist_names_node(c.output), c.node) << c.output;
  }
}

TEST(FirstOutputLine, StripsTheLineEndAndTrims) {
  EXPECT_EQ(first_output_line("  \"python.exe\",\"1\"  \r\nsecond\r\n"), "\"python.exe\",\"1\"");
  EXPECT_EQ(first_output_line("only\n"), "only");
  // Empty output becomes "?", so a message built from it still shows something.
  EXPECT_EQ(first_output_line(""), "?");
}

TEST(ProcNetListeningInodes, FindsLoopbackAndWildcardListenersOnThePort) {
  // Port 28990 is 0x713E.
  const char* tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
      "inode\n"
      "   0: 0100007F:713E 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 111 1\n"
      "   1: 0100007F:713E 0100007F:C350 06 00000000:00000000 03:00000F2A 00000000     0 0 0 3\n"
      "   2: 00000000:713E 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 0 222 1\n"
      "   3: 0200A8C0:713E 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 0 333 1\n"
      "   4: 0100007F:713F 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 0 444 1\n";
  EXPECT_EQ(proc_net_listening_inodes(tcp, 28990), (std::vector<std::uint64_t>{111, 222}));

  const char* tcp6 =
      "  sl  local_address                         remote_address                        st\n"
      "   0: 00000000000000000000000000000000:713E 00000000000000000000000000000000:0000 0A "
      "00000000:00000000 00:00000000 00000000  1000 0 555 1\n"
      "   1: 00000000000000000000000001000000:713E 00000000000000000000000000000000:0000 0A "
      "00000000:00000000 00:00000000 00000000  1000 0 666 1\n";
  // In the IPv6 table only the wildcard row counts; the listener on ::1 with inode 666 is left
  // out.
  EXPECT_EQ(proc_net_listening_inodes(tcp6, 28990), (std::vector<std::uint64_t>{555}));
}

TEST(SocketInodeFromLink, ReadsOnlySocketLinks) {
  EXPECT_EQ(socket_inode_from_link("socket:[12345]"), 12345U);
  EXPECT_EQ(socket_inode_from_link("pipe:[12345]"), std::nullopt);
  // Brackets without digits give nullopt, not inode 0.
  EXPECT_EQ(socket_inode_from_link("socket:[]"), std::nullopt);
  EXPECT_EQ(socket_inode_from_link("/dev/null"), std::nullopt);
}

TEST(IsNodeImage, AcceptsTheNodeRuntimeUnderEitherName) {
  EXPECT_TRUE(is_node_image("node", "node"));
  // Here the first name says nothing about Node and the second one decides.
  EXPECT_TRUE(is_node_image("MainThread", "nodejs"));
  EXPECT_FALSE(is_node_image("python3", "python3.11"));
  // Names are compared whole, so one that merely starts with "node" is refused.
  EXPECT_FALSE(is_node_image("nodemon", ""));
}

}  // namespace
}  // namespace norb::platform
