/*
 * Starts and stops the Engine through EngineSupervisor and Sidecar, with a shell script standing
 * in for the Node runtime. The fixture lays out a program folder, a resource folder and an app
 * data folder inside a temporary directory, and a test puts the script where the supervisor looks
 * for it. The script writes what it was given to a record file and the pids of its helpers to
 * files beside it, which the tests compare with the launch log, server.log and the live processes.
 * The pid files and the record are read only after the record file exists, because the script
 * creates it last.
 */
#include "engine/engine_supervisor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/identity.hpp"
#include "support/test_support.hpp"

namespace norb {
namespace {

using test::eventually;
using test::read_lines;
using test::read_text;
using test::TempDir;
using test::write_text;

// Records what it was started with, writes to both streams, and leaves three
// descendants behind: a child, a child in a session of its own, and an orphan
// re-parented away from it.
constexpr const char* kFakeNode = R"SH(#!/bin/sh
dir=$(dirname "$0")
run=$(cat "$dir/runs" 2>/dev/null || echo 0); run=$((run + 1)); echo $run > "$dir/runs"
{
  echo "cwd=$(pwd)"
  for a in "$@"; do echo "arg=$a"; done
  echo "PORT=$PORT"
  echo "NORB_PLATFORM_URL=$NORB_PLATFORM_URL"
  echo "GEMINI_EXPLICIT_CACHE=$GEMINI_EXPLICIT_CACHE"
  echo "PLAYWRIGHT_BROWSERS_PATH=$PLAYWRIGHT_BROWSERS_PATH"
  echo "NORB_TEST_KEEP=$NORB_TEST_KEEP"
  if read line; then echo "stdin=data"; else echo "stdin=eof"; fi
  if [ -e "/proc/$$/fd/$NORB_TEST_LEAK_FD" ]; then echo "leaked=yes"; else echo "leaked=no"; fi
} > "$dir/record.tmp"
echo "stdout of run $run"
echo "stderr of run $run" >&2
echo "stdout again $run"
sleep 1000 & echo $! > "$dir/child.pid"
setsid sleep 1000 & echo $! > "$dir/setsid.pid"
(sleep 1000 & echo $! > "$dir/orphan.pid")
mv "$dir/record.tmp" "$dir/record"
wait
)SH";

// Declaration order matters here: the program and app data paths are built from tmp_, so tmp_ has
// to come first. The log asks for its folder through a callback that reads app_data_ from the
// fixture, so it must not be used after the fixture is gone.
class EngineSupervisorTest : public ::testing::Test {
 protected:
  EngineSupervisorTest() : log_([this] { return std::optional(app_data_); }) {
    config_.program_dir = program_dir_;
    config_.resource_dir = tmp_ / "resources";
    config_.app_data_dir = app_data_;
    config_.port = test::free_port();
    config_.platform_url = std::string(identity::kPlatformUrl);
  }

  // The executable flag is set on node alone; index.js is only handed to it as an argument, and
  // the fake runtime never runs it.
  void install_engine(const std::filesystem::path& engine_dir) {
    write_text(engine_dir / "node", kFakeNode, true);
    write_text(engine_dir / "dist" / "index.js", "// engine\n");
  }

  std::filesystem::path engine_dir() const { return program_dir_ / "sidecar"; }

  std::vector<std::string> launch_lines() const {
    return read_lines(app_data_ / "sidecar-launch.log");
  }

  // Starts the Engine and waits until the fake runtime has recorded its start.
  pid_t start_and_wait_for_record(Sidecar& sidecar) {
    // A record left by an earlier start would end the wait below at once, so it goes first.
    std::filesystem::remove(engine_dir() / "record");
    // The supervisor is a temporary that is gone after this statement; the running Engine is held
    // by the sidecar, which the caller must keep and stop.
    EngineSupervisor(config_, sidecar, log_).start();
    EXPECT_TRUE(sidecar.pid().has_value());
    // The script writes its pid files first and then renames record.tmp to record, so once this
    // name exists the record is complete and the pid files can be read.
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(engine_dir() / "record"); }));
    return static_cast<pid_t>(sidecar.pid().value_or(0));
  }

  TempDir tmp_;
  std::filesystem::path program_dir_ = tmp_ / "program";
  std::filesystem::path app_data_ = tmp_ / "appdata";
  LaunchLog log_;
  EngineSupervisorConfig config_;
};

TEST_F(EngineSupervisorTest, StartsTheEngineWithItsCommandLineEnvironmentAndLogs) {
  install_engine(engine_dir());
  // A descriptor the host leaves open without close-on-exec must not reach the Engine.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // Tells the script which descriptor number to look for under /proc. The variable is inherited,
  // so the script can report on the descriptor whether or not the descriptor itself came through.
  test::ScopedEnv leak_fd("NORB_TEST_LEAK_FD", std::to_string(leaked));
  test::ScopedEnv keep("NORB_TEST_KEEP", "kept");
  // A PORT already in the host's environment has to lose to the configured port, which the record
  // below shows.
  test::ScopedEnv port("PORT", "1");
  Sidecar sidecar;

  // The script counts its starts in a file beside itself, so the two starts print "run 1" and "run
  // 2" and their output can be told apart.
  const pid_t first = start_and_wait_for_record(sidecar);
  stop_engine(sidecar);
  const pid_t second = start_and_wait_for_record(sidecar);
  ::close(leaked);

  const std::string dir = engine_dir().string();
  // The lines follow the order of the script's echo commands. "stdin=eof" means that its read
  // found no input, so the Engine cannot wait on or take the host's standard input.
  EXPECT_EQ(read_lines(engine_dir() / "record"),
            (std::vector<std::string>{
                "cwd=" + dir,
                "arg=" + dir + "/dist/index.js",
                "arg=--app-data-dir",
                "arg=" + (app_data_ / "data").string(),
                "PORT=" + std::to_string(config_.port),
                "NORB_PLATFORM_URL=" + std::string(identity::kPlatformUrl),
                "GEMINI_EXPLICIT_CACHE=1",
                "PLAYWRIGHT_BROWSERS_PATH=" + dir + "/ms-playwright",
                "NORB_TEST_KEEP=kept",
                "stdin=eof",
                "leaked=no",
            }));

  // server.log holds the second run only, with both of its streams.
  const auto server_log = app_data_ / "data" / "server.log";
  // The script prints this line last, so by the time it shows up the other two lines have been
  // written too.
  ASSERT_TRUE(eventually(
      [&] { return read_text(server_log).find("stdout again 2") != std::string::npos; }));
  const std::string server = read_text(server_log);
  EXPECT_NE(server.find("stdout of run 2\n"), std::string::npos);
  EXPECT_NE(server.find("stderr of run 2\n"), std::string::npos);
  // Any output of the first start would contain "run 1", so its absence shows that the second
  // start began the file afresh.
  EXPECT_EQ(server.find("run 1"), std::string::npos);

  // The launch log grows across starts; a free port means no sweep lines.
  EXPECT_EQ(launch_lines(), (std::vector<std::string>{
                                "[sidecar] using " + dir,
                                "[sidecar] spawned pid " + std::to_string(first),
                                "[sidecar] using " + dir,
                                "[sidecar] spawned pid " + std::to_string(second),
                            }));
  stop_engine(sidecar);
}

TEST_F(EngineSupervisorTest, StopEndsTheWholeEngineTree) {
  install_engine(engine_dir());
  Sidecar sidecar;
  const pid_t engine = start_and_wait_for_record(sidecar);
  // The list starts with the Engine itself, followed by a plain child, a child in its own session
  // and an orphan. Ending only the direct children or one process group would miss some of them.
  std::vector<pid_t> tree{engine};
  for (const char* name : {"child.pid", "setsid.pid", "orphan.pid"}) {
    tree.push_back(std::stoi(read_text(engine_dir() / name)));
  }
  for (pid_t pid : tree) {
    // Checked before the stop, since a helper that never ran would make the later check pass for
    // nothing.
    EXPECT_TRUE(test::process_alive(pid)) << pid;
  }

  stop_engine(sidecar);

  EXPECT_FALSE(sidecar.pid().has_value());
  for (pid_t pid : tree) {
    // Polls, because a process can take a moment to disappear after it has been ended.
    EXPECT_TRUE(eventually([&] { return !test::process_alive(pid); })) << pid;
  }
  stop_engine(sidecar);  // nothing left to stop
}

// A copy that could not tell whether another copy runs must not take the
// port's Engine for a stale one: it may be the other copy's live Engine.
TEST_F(EngineSupervisorTest, EndsANodeOnThePortOnlyWhenNoOtherCopyCanBeRunning) {
  install_engine(engine_dir());
  const std::string dir = engine_dir().string();
  const std::string port = std::to_string(config_.port);
  // Each round starts without a log and without a ready file, so the line indexes begin at 0 and
  // the wait cannot be met by the earlier round's file.
  for (const bool other_copy_may_run : {true, false}) {
    SCOPED_TRACE(other_copy_may_run ? "another copy may run" : "the only copy");
    std::filesystem::remove(app_data_ / "sidecar-launch.log");
    std::filesystem::remove(tmp_ / "ready");
    const test::ScopedEnv ready("READY", (tmp_ / "ready").string());
    const test::ScopedEnv listen_port("PORT", port);
    // A real Node process holds the port here. It writes the ready file from its listen callback,
    // so the port is taken by the time the wait below ends.
    test::TestProcess running_engine(
        {"/usr/bin/node", "-e",
         "require('net').createServer().listen(Number(process.env.PORT), '127.0.0.1', "
         "() => require('fs').writeFileSync(process.env.READY, ''));"
         "setInterval(() => {}, 1000);"});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(tmp_ / "ready"); }));

    config_.other_copy_may_run = other_copy_may_run;
    Sidecar sidecar;
    EngineSupervisor(config_, sidecar, log_).start();

    const auto lines = launch_lines();
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[0], "[sidecar] using " + dir);
    if (other_copy_may_run) {
      // The whole log is compared, so neither a kill nor a spawn may have been logged after the
      // decision to leave the port alone.
      EXPECT_EQ(lines, (std::vector<std::string>{
                           "[sidecar] using " + dir,
                           "[sweep] port " + port +
                               " is taken and another copy may be running \u2014 leaving it "
                               "alone, not spawning",
                       }));
      EXPECT_TRUE(test::process_alive(running_engine.pid()));
      EXPECT_FALSE(sidecar.pid().has_value());
    } else {
      // The log text says node.exe on this platform as well, although the process was started from
      // /usr/bin/node.
      EXPECT_EQ(lines[2], "[sweep] killing stale engine node.exe pid " +
                              std::to_string(running_engine.pid()));
      EXPECT_TRUE(eventually([&] { return !test::process_alive(running_engine.pid()); }));
      // Once the old process is out of the way the start goes on as usual, and the sidecar holds
      // the fake Engine.
      EXPECT_TRUE(sidecar.pid().has_value());
    }
    stop_engine(sidecar);
  }
}

// The spawned Engine is handed to the guard that ends it should the host die.
TEST_F(EngineSupervisorTest, HandsTheSpawnedEngineToItsGuardAndLogsAGuardFailure) {
  install_engine(engine_dir());
  std::vector<platform::ProcessId> guarded;
  // The guard notes the pid and then reports an error, so one start covers both the hand-over and
  // the failure. It captures a local list by reference, which is fine as long as the start happens
  // inside this test.
  config_.guard_engine = [&](const platform::ChildProcess& engine) -> Status {
    guarded.push_back(engine.pid());
    return Error{"no watcher"};
  };
  Sidecar sidecar;
  const pid_t engine = start_and_wait_for_record(sidecar);
  EXPECT_EQ(guarded, std::vector<platform::ProcessId>{static_cast<platform::ProcessId>(engine)});
  // The guard's error text is appended to the log line, which comes last, after the line for the
  // spawned pid.
  EXPECT_EQ(launch_lines().back(),
            "[sidecar] cannot end the engine with the host if it dies: no watcher");
  EXPECT_TRUE(sidecar.pid().has_value()) << "the Engine runs all the same";
  stop_engine(sidecar);
}

TEST_F(EngineSupervisorTest, OnlyTheExactValueOneSelectsAnExternalEngine) {
  install_engine(engine_dir());
  const std::string external =
      "[sidecar] NORB_EXTERNAL_ENGINE=1 \u2014 not spawning; expecting a developer-run engine on "
      "the port";
  struct Case {
    std::optional<std::string> value;
    bool spawns;
  };
  // "01" and "true" still spawn, so the value is compared as text and not read as a number or a
  // yes/no setting.
  for (const Case& c :
       {Case{"1", false}, Case{"true", true}, Case{"01", true}, Case{std::nullopt, true}}) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    std::filesystem::remove(app_data_ / "sidecar-launch.log");
    test::ScopedEnv env("NORB_EXTERNAL_ENGINE", c.value);
    EngineSupervisorConfig config = engine_config_for_this_program(std::nullopt);
    // The configuration carries the variable's text unchanged, even "true" or "01"; the choice is
    // made in start().
    EXPECT_EQ(config.external_engine, c.value);
    EXPECT_EQ(config.platform_url, identity::kPlatformUrl);
    // Only this field is taken over, so the start keeps using the fixture's temporary folders and
    // port.
    config_.external_engine = config.external_engine;

    Sidecar sidecar;
    EngineSupervisor(config_, sidecar, log_).start();
    EXPECT_EQ(sidecar.pid().has_value(), c.spawns);
    if (!c.spawns) {
      // The log holds this one line and no "using" line, so the external Engine is settled before
      // an Engine folder is reported.
      EXPECT_EQ(launch_lines(), std::vector<std::string>{external});
    }
    stop_engine(sidecar);
  }
}

TEST_F(EngineSupervisorTest, TakesTheFirstCandidateHoldingBothFiles) {
  const std::string missing =
      "[sidecar] node.exe/dist not found in any candidate dir \u2014 skipping (dev run?)";
  Sidecar sidecar;

  // The runtime alone, in the program folder, does not qualify.
  write_text(engine_dir() / "node", kFakeNode, true);
  EngineSupervisor(config_, sidecar, log_).start();
  // The exact match also shows that no spawn was tried with the incomplete folder.
  EXPECT_EQ(launch_lines(), std::vector<std::string>{missing});
  EXPECT_FALSE(sidecar.pid().has_value());

  // A complete copy in the resource folder is used instead.
  const auto resource_engine = *config_.resource_dir / "sidecar";
  install_engine(resource_engine);
  EngineSupervisor(config_, sidecar, log_).start();
  // Index 1, because the log is kept between the two starts and index 0 still holds the "not
  // found" line.
  EXPECT_EQ(launch_lines().at(1), "[sidecar] using " + resource_engine.string());
  EXPECT_TRUE(sidecar.pid().has_value());
  stop_engine(sidecar);
}

TEST_F(EngineSupervisorTest, WithoutAnAppDataDirTheEngineDataGoesBesideTheEngine) {
  install_engine(engine_dir());
  config_.app_data_dir = std::nullopt;
  // With no folder from its callback the launch log falls back to the temporary directory, so
  // TMPDIR is pointed into the fixture to keep the file out of the real one.
  test::ScopedEnv tmpdir("TMPDIR", (tmp_ / "temp").string());
  std::filesystem::create_directories(tmp_ / "temp");
  const LaunchLog temp_log([] { return std::optional<std::filesystem::path>{}; });
  Sidecar sidecar;

  // Started directly instead of through the fixture's helper, because the helper would use log_,
  // which does have a folder.
  EngineSupervisor(config_, sidecar, temp_log).start();
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(engine_dir() / "record"); }));
  stop_engine(sidecar);

  const auto data_dir = engine_dir() / ".norb-data";
  const auto record = read_lines(engine_dir() / "record");
  // Only the data folder argument matters here, so the record is searched and not compared whole.
  EXPECT_NE(std::find(record.begin(), record.end(), "arg=" + data_dir.string()), record.end());
  EXPECT_TRUE(std::filesystem::exists(data_dir / "server.log"));
  EXPECT_EQ(read_lines(tmp_ / "temp" / "sidecar-launch.log").at(0),
            "[sidecar] using " + engine_dir().string());
}

TEST_F(EngineSupervisorTest, ASpawnFailureIsLoggedAndLeavesTheSidecarEmpty) {
  // Both files are present, so the folder qualifies and the start gets as far as the spawn, which
  // then fails for want of execute permission.
  write_text(engine_dir() / "node", "not a program\n");  // not executable
  write_text(engine_dir() / "dist" / "index.js", "");
  Sidecar sidecar;
  EngineSupervisor(config_, sidecar, log_).start();
  EXPECT_FALSE(sidecar.pid().has_value());
  EXPECT_EQ(launch_lines().back(), "[sidecar] spawn failed: Permission denied");
  // Stopping is allowed after a failed start too, when the sidecar holds no process.
  stop_engine(sidecar);
}

}  // namespace
}  // namespace norb
