/*
 * Exercises the single-instance handover over real Unix sockets and lock files. One SingleInstance
 * holds the name in a folder, and a later acquire() with the same id and folder either forwards
 * its launch to the holder or becomes the holder. The holder is served on the test's thread by
 * wait_for_launches(), while launch_again() runs the later start on a thread of its own, since a
 * forward counts only once it has been read. Two tests build a socket by hand to play a crashed
 * copy and a silent one. The last tests cover the launch encoding and the inbox for start links.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "deep_link/deep_links.hpp"
#include "support/test_support.hpp"

namespace norb {
namespace {

using platform::ForwardedLaunch;
using platform::SingleInstance;
using test::TempDir;

// Names the rendezvous files as well: the tests expect `com.norb.test.lock` and
// `com.norb.test.sock` in the chosen folder.
constexpr const char* kId = "com.norb.test";

class RecordingSink : public EventSink {
 public:
  void emit(const std::string& event, const Json& payload) override {
    events.emplace_back(event, payload);
  }
  // Kept in emit order, so comparing the whole vector also checks the order of the links.
  std::vector<std::pair<std::string, Json>> events;
};

// Waits for the primary to hear from a later launch, as the main loop would.
std::vector<ForwardedLaunch> wait_for_launches(SingleInstance& primary, std::size_t count) {
  std::vector<ForwardedLaunch> launches;
  // Gives up after 200 polls of at most 50 ms, about 10 seconds, and returns what has arrived, so
  // a lost launch fails the caller's check instead of hanging the test.
  for (int round = 0; round < 200 && launches.size() < count; ++round) {
    pollfd watch{static_cast<int>(primary.native_handle()), POLLIN, 0};
    if (::poll(&watch, 1, 50) > 0) {
      for (auto& launch : primary.accept_pending()) {
        launches.push_back(std::move(launch));
      }
    }
  }
  return launches;
}

// A later launch of the program, run beside the primary's loop.
std::future<Result<SingleInstance::Outcome>> launch_again(const std::filesystem::path& dir,
                                                          const ForwardedLaunch& launch) {
  // The async policy forces a new thread. A deferred call would start only at get(), and the
  // primary would wait for a launch that nobody had sent. Folder and launch are captured by value,
  // so the thread does not depend on the caller's temporaries.
  return std::async(std::launch::async,
                    [dir, launch] { return SingleInstance::acquire(kId, launch, dir); });
}

// Throws instead of using ASSERT_TRUE, because gtest's fatal assertions work only in functions
// returning void.
SingleInstance acquire_primary(const std::filesystem::path& dir) {
  auto outcome = SingleInstance::acquire(kId, {}, dir);
  if (!outcome || !std::holds_alternative<SingleInstance>(outcome.value())) {
    throw std::runtime_error("not primary");
  }
  // Moves the instance out of the variant, so the caller's object becomes the one that holds the
  // name.
  return std::get<SingleInstance>(std::move(outcome).value());
}

TEST(SingleInstance, LaterLaunchesHandTheirDeepLinksToTheRunningCopy) {
  TempDir dir;
  SingleInstance primary = acquire_primary(dir.path());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> delivered;
  };
  const Case cases[] = {
      {"auth link", {"norb://auth?code=Ab%2F9"}, {"norb://auth?code=Ab%2F9"}},
      {"switch and capitalised scheme", {"--minimized", "NORB://fix?deploy=1&project=2"}, {}},
      {"bare prefix", {"norb://"}, {"norb://"}},
      {"near misses", {"norb:/", "norb:", "xnorb://a", " norb://a"}, {}},
      {"several, in order",
       {"norb://fix?deploy=1", "-v", "norb://auth?code=2"},
       {"norb://fix?deploy=1", "norb://auth?code=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The working directory travels with the arguments, and the comparison below covers the whole
    // ForwardedLaunch.
    const ForwardedLaunch sent{c.args, "/home/someone/projects"};
    auto second = launch_again(dir.path(), sent);

    // Must come before second.get(): this thread is the one that serves the primary, so blocking
    // on the later launch first would leave its message unread.
    const auto received = wait_for_launches(primary, 1);
    ASSERT_EQ(received, std::vector<ForwardedLaunch>{sent});
    auto outcome = second.get();
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(outcome.value()));

    RecordingSink sink;
    int focused = 0;
    deliver_forwarded_launch(
        received.front(), [&] { ++focused; }, sink);
    EXPECT_EQ(focused, 1);
    std::vector<std::pair<std::string, Json>> expected;
    for (const auto& link : c.delivered) {
      expected.emplace_back("deep-link-url", Json(link));
    }
    EXPECT_EQ(sink.events, expected);
  }
}

TEST(SingleInstance, ACrashedCopyDoesNotStopTheNextStart) {
  TempDir dir;
  // What a killed primary leaves behind: the lock file and a socket file nobody listens on.
  test::write_text(dir / (std::string(kId) + ".lock"), "");
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (dir / (std::string(kId) + ".sock")).string();
  std::strcpy(address.sun_path, path.c_str());
  // bind() creates the socket file and close() does not remove it, so the path stays behind with
  // no listener, as after a kill.
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(stale);

  SingleInstance primary = acquire_primary(dir.path());
  auto second = launch_again(dir.path(), {{"norb://auth?code=1"}, "/"});
  EXPECT_EQ(wait_for_launches(primary, 1).size(), 1U);
  EXPECT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(second.get().value()));
}

TEST(SingleInstance, ALaunchNobodyReadsIsNotCountedAsHandedOver) {
  TempDir dir;
  // A copy on its way out: it still holds the name but serves no more launches.
  auto leaving = std::make_unique<SingleInstance>(acquire_primary(dir.path()));
  auto second = launch_again(dir.path(), {{"norb://auth?code=1"}, "/"});
  // Leaves the later launch time to connect while accept_pending() is never called on the holder.
  // Releasing the name at once could let it become primary without ever having tried to forward.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  leaving.reset();
  auto outcome = second.get();
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  // The unread launch ends with the later copy as primary, so its links are not lost with the copy
  // that went away.
  EXPECT_TRUE(std::holds_alternative<SingleInstance>(outcome.value()));
}

TEST(SingleInstance, ACopyThatReadsTheLaunchAndClosesWithoutAnswerTookIt) {
  // How earlier versions answer: read the launch to its end, then close.
  TempDir dir;
  // Plays the running copy by hand. flock() belongs to this open file description, so another open
  // of the same file finds the lock taken even within one process.
  const int lock = ::open((dir / (std::string(kId) + ".lock")).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (dir / (std::string(kId) + ".sock")).c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening has to start before the later launch does, or its connect would be refused and look
  // like a crashed copy.
  ASSERT_EQ(::listen(listener, 4), 0);
  auto second = launch_again(dir.path(), {{"norb://auth?code=1"}, "/"});
  const int connection = ::accept(listener, nullptr, nullptr);
  char buffer[256];
  // read() returns 0 only once the sender has finished its writing side, so this loop also needs
  // the sender to mark the end of its message while it waits for the answer.
  while (::read(connection, buffer, sizeof buffer) > 0) {
  }
  ::close(connection);
  auto outcome = second.get();
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  EXPECT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(outcome.value()));
  // A resend would show up as a second connection waiting on the listener; 200 ms without one
  // counts as none.
  pollfd more{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&more, 1, 200), 0) << "the launch was sent again";
  ::close(listener);
  ::close(lock);
}

TEST(SingleInstance, TheNameIsFreedWhenThePrimaryGoes) {
  TempDir dir;
  { SingleInstance first = acquire_primary(dir.path()); }
  // Destroying the holder removes its socket file, so the next start finds nothing stale.
  EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kId) + ".sock")));
  SingleInstance second = acquire_primary(dir.path());
  EXPECT_TRUE(std::filesystem::exists(dir / (std::string(kId) + ".sock")));
}

TEST(SingleInstance, UsesAPrivateRendezvousFolderOfThisUser) {
  TempDir runtime;
  {
    const test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    // With no folder argument acquire() chooses the rendezvous folder itself, here the one named
    // by XDG_RUNTIME_DIR.
    auto outcome = SingleInstance::acquire(kId, {});
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_TRUE(std::filesystem::exists(runtime / (std::string(kId) + ".sock")));
  }

  // Without a runtime folder: a 0700 folder in /tmp named with the uid.
  const test::ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  // The process id keeps this folder apart from that of another test run on the same machine.
  // Process 4242 of user 1000 gets `/tmp/com.norb.test4242-1000`.
  const std::string id = "com.norb.test" + std::to_string(::getpid());
  const std::filesystem::path folder = "/tmp/" + id + "-" + std::to_string(::getuid());
  {
    auto outcome = SingleInstance::acquire(id, {});
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    // Compares the exact mode, so one extra group or other bit would fail.
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
  }
  // Someone else's (or an open) folder of that name is not trusted.
  std::filesystem::permissions(folder, std::filesystem::perms::others_all,
                               std::filesystem::perm_options::add);
  // The folder is now 0707, and acquire() has to return an error rather than use it or quietly
  // tighten its mode.
  auto refused = SingleInstance::acquire(id, {});
  EXPECT_FALSE(refused.ok());
  std::filesystem::remove_all(folder);
}

TEST(LaunchMessage, RoundTripsAndRejectsMalformedInput) {
  // Covers what an encoding could damage: a non-ASCII letter, an empty argument, a quote, a
  // backslash and a space in the folder.
  const ForwardedLaunch launch{{"norb://auth?code=é", "", "a\"b\\c"}, "/tmp/x y"};
  EXPECT_EQ(platform::decode_launch(platform::encode_launch(launch)), launch);
  // Besides broken JSON this covers the wrong shape: `args` as a string, a number inside `args`,
  // and a missing `cwd`. Each gives nullopt rather than a partly filled launch.
  for (const char* bad : {"", "{", "[]", R"({"args":"x","cwd":"/"})", R"({"args":[1],"cwd":"/"})",
                          R"({"args":[]})"}) {
    EXPECT_EQ(platform::decode_launch(bad), std::nullopt) << bad;
  }
}

TEST(DeepLinkInbox, HandsTheStartLinksToTheFirstRequestOnly) {
  DeepLinkInbox inbox(deep_links_from_args({"--flag", "norb://auth?code=1", "NORB://x"}));
  CommandRegistry registry;
  register_deep_link_commands(registry, inbox);
  const Command* command = registry.find("deep_link_get_current");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->handler(Json::object(), {"versions"}).value(), Json::array());
  EXPECT_EQ(command->handler(Json::object(), {"main"}).value(), Json({"norb://auth?code=1"}));
  EXPECT_EQ(command->handler(Json::object(), {"main"}).value(), Json::array());
}

}  // namespace
}  // namespace norb
