/*
 * Runs sweep_engine_port against a port held in different ways: by a Node process, by a helper
 * that outlives it, by a Python process, and by a socket that does not listen. The sweep ends only
 * a listener it recognises as Node and writes each decision to the launch log, which the tests
 * compare with the state of the processes and the port. The holder must be in place before the
 * sweep is called, so each test first confirms that the port is taken.
 */
#include "engine/port_sweep.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/port_holder.hpp"
#include "support/test_support.hpp"

namespace norb {
namespace {

using test::eventually;
using test::read_lines;
using test::read_text;
using test::TempDir;

// A stale Engine: the real Node runtime listening on the port. With a hold
// time it also hands its listening socket to a detached `sleep` outside its
// tree, so the port stays taken for that long after Node itself is gone.
constexpr const char* kStaleEngine = R"JS(
const net = require('net');
const { execSync } = require('child_process');
const server = net.createServer();
server.listen(Number(process.env.PORT), '127.0.0.1', () => {
  let holder = '';
  const hold = Number(process.env.HOLD_SECONDS || 0);
  if (hold > 0) {
    holder = execSync(`setsid sleep ${hold} >/dev/null 2>&1 & echo $!`,
                      { stdio: ['ignore', 'pipe', 'ignore', server._handle.fd] }).toString().trim();
  }
  // Written whole, then renamed: the test reads the file as soon as it exists.
  require('fs').writeFileSync(process.env.READY + '.part', holder);
  require('fs').renameSync(process.env.READY + '.part', process.env.READY);
});
setInterval(() => {}, 1000);
)JS";

// The log callback reads tmp_, which is therefore declared first and destroyed last. Each test
// gets a new fixture, and with it its own folder and port.
class PortSweepTest : public ::testing::Test {
 protected:
  std::vector<std::string> log_lines() const { return read_lines(tmp_ / "sidecar-launch.log"); }

  // Starts the stale Engine and waits until it listens; returns its helper's pid, if any.
  std::string start_stale_engine(std::optional<test::TestProcess>& process, int hold_seconds) {
    // The child takes these variables from the host's environment, so they have to be set before
    // it is started; they are scoped to this function.
    const test::ScopedEnv port("PORT", std::to_string(port_));
    const test::ScopedEnv hold("HOLD_SECONDS", std::to_string(hold_seconds));
    const test::ScopedEnv ready("READY", (tmp_ / "ready").string());
    // Built inside the caller's optional so that the process handle outlives this function.
    process.emplace(std::vector<std::string>{"/usr/bin/node", "-e", kStaleEngine});
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(tmp_ / "ready"); }));
    EXPECT_FALSE(platform::loopback_port_free(port_));
    // Empty when hold_seconds is 0, so only a caller that asked for a holder may turn the text
    // into a number.
    return read_text(tmp_ / "ready");
  }

  std::string port_text() const { return std::to_string(port_); }

  TempDir tmp_;
  LaunchLog log_{[this] { return std::optional(tmp_.path()); }};
  std::uint16_t port_ = test::free_port();
};

TEST_F(PortSweepTest, KillsAStaleNodeListenerAndSeesThePortFreed) {
  std::optional<test::TestProcess> stale;
  start_stale_engine(stale, 0);
  const std::string pid = std::to_string(stale->pid());
  // Adding 0U makes the signed pid unsigned, the same kind of value as the one it is compared
  // with.
  EXPECT_EQ(platform::find_loopback_listener(port_).value(), std::optional(stale->pid() + 0U));

  sweep_engine_port(port_, log_);

  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "[sweep] port " + port_text() + " is taken \u2014 looking for a stale engine",
                "[sweep] killing stale engine node.exe pid " + pid,
                "[sweep] port " + port_text() + " freed \u2014 spawning fresh engine",
            }));
  // No polling is needed, as the sweep has already logged that it saw the port freed.
  EXPECT_TRUE(platform::loopback_port_free(port_));
  // The socket closes a moment before the killed process is gone.
  EXPECT_TRUE(test::eventually([&] { return !test::process_alive(stale->pid()); }));
}

TEST_F(PortSweepTest, WaitsForAHolderThatIsSlowToReleaseThePort) {
  std::optional<test::TestProcess> stale;
  // The sleep keeps the listening socket open for up to a second after Node is killed, so a single
  // check right after the kill would find the port still taken.
  const pid_t holder = std::stoi(start_stale_engine(stale, 1));

  sweep_engine_port(port_, log_);

  const auto lines = log_lines();
  // Waiting adds no lines of its own: the log has the same three as when the port is freed at
  // once.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[1], "[sweep] killing stale engine node.exe pid " + std::to_string(stale->pid()));
  EXPECT_EQ(lines[2], "[sweep] port " + port_text() + " freed \u2014 spawning fresh engine");
  EXPECT_TRUE(test::eventually([&] { return !test::process_alive(holder); }));
}

TEST_F(PortSweepTest, GivesUpAfterTheRechecksWhenThePortStaysTaken) {
  std::optional<test::TestProcess> stale;
  // The sleep runs outside Node's tree and would last 30 seconds, so its pid is kept to end it at
  // the close of the test.
  const pid_t holder = std::stoi(start_stale_engine(stale, 30));

  // The short timing gives up within a fraction of a second, long before the 30-second holder lets
  // go.
  sweep_engine_port(port_, log_, SweepTiming{3, std::chrono::milliseconds(10)});

  EXPECT_EQ(log_lines().back(), "[sweep] port " + port_text() +
                                    " still busy after kill \u2014 spawning anyway (engine will "
                                    "log EADDRINUSE)");
  ::kill(holder, SIGKILL);
}

TEST_F(PortSweepTest, LeavesAListenerThatIsNotNodeAlone) {
  const test::ScopedEnv port("PORT", std::to_string(port_));
  test::TestProcess python({"python3", "-c",
                            "import os, socket, time\n"
                            "s = socket.socket()\n"
                            "s.bind(('127.0.0.1', int(os.environ['PORT'])))\n"
                            "s.listen()\n"
                            "time.sleep(600)\n"});
  ASSERT_TRUE(eventually([&] { return test::port_listening(port_); }));
  // The python3 launcher may exec the interpreter under a longer name.
  const std::string comm = platform::describe_process(python.pid()).summary;
  // Searching backwards from position 0 can match only at the start, so "python3" and a longer
  // name such as "python3.11" both give 0.
  EXPECT_EQ(comm.rfind("python", 0), 0U) << comm;

  sweep_engine_port(port_, log_);

  // The same process summary is expected in the log, so the test does not depend on the
  // interpreter's exact name.
  EXPECT_EQ(log_lines().back(), "[sweep] " + port_text() + " held by pid " +
                                    std::to_string(python.pid()) + " but it is NOT node (" + comm +
                                    ") \u2014 leaving it alone");
  EXPECT_TRUE(test::process_alive(python.pid()));
  EXPECT_TRUE(test::port_listening(port_));
}

TEST_F(PortSweepTest, ProceedsWhenNoProcessListens) {
  // A bound socket that does not listen blocks the bind but has no listener.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // There is no listen() call after this, so the port cannot be bound by others, yet a search for
  // listeners finds no pid.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_FALSE(platform::loopback_port_free(port_));

  sweep_engine_port(port_, log_);
  ::close(fd);

  // As the last line it also shows that the sweep ends here, with no kill and no recheck logged
  // after it.
  EXPECT_EQ(log_lines().back(), "[sweep] no LISTENING pid found for " + port_text() +
                                    " (TIME_WAIT?) \u2014 proceeding");
}

}  // namespace
}  // namespace norb
