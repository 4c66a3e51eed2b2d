#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/command_registry.hpp"
#include "session/session_mark.hpp"
#include "support/test_support.hpp"

namespace norb {
namespace {

// One program run over a shared data folder, driven through its host commands as the
// main window drives it.
struct ProgramRun {
  std::vector<std::string> log;
  SessionMark mark;
  CommandRegistry registry;

  ProgramRun(const std::optional<std::filesystem::path>& file, const std::string& run_id)
      : mark(file, run_id, [this](std::string_view line) { log.emplace_back(line); }) {
    register_session_commands(registry, mark);
  }

  Result<Json> call(const char* name, const Json& args = Json::object()) {
    const Command* command = registry.find(name);
    EXPECT_NE(command, nullptr) << name;
    EXPECT_EQ(command->thread, CommandThread::Main) << name;
    return command->handler(args, {"main"});
  }

  // Starts the main window's page: whether a mark was left, and this start's session.
  std::pair<bool, std::string> begin() {
    auto answer = call("session_begin");
    EXPECT_TRUE(answer.ok());
    if (!answer) {
      return {false, ""};
    }
    return {answer.value().at("unclean").get<bool>(), answer.value().at("session")};
  }

  void end(const std::optional<std::string>& session) {
    const Json args = session ? Json{{"session", *session}} : Json::object();
    auto ended = call("session_end", args);
    EXPECT_TRUE(ended.ok()) << (ended ? "" : ended.error().message);
  }
};

struct MarkFolder {
  test::TempDir dir;
  [[nodiscard]] std::filesystem::path file() const {
    return dir.path() / "com.norb.app" / kSessionMarkFileName;
  }
};

TEST(SessionMark, OnlyARunThatDidNotEndIsReportedAndOnlyOnce) {
  MarkFolder folder;
  {
    ProgramRun first(folder.file(), "run-a");
    EXPECT_FALSE(first.begin().first) << "the very first start finds no mark";
    EXPECT_TRUE(std::filesystem::exists(folder.file())) << "the data folder is made for it";
    // Killed here: nothing ends the session.
  }
  {
    ProgramRun second(folder.file(), "run-b");
    auto [unclean, session] = second.begin();
    EXPECT_TRUE(unclean);
    second.end(session);
    EXPECT_FALSE(std::filesystem::exists(folder.file()));
    // A reload after the orderly end of its page does not report the old run again.
    auto [again, reloaded] = second.begin();
    EXPECT_FALSE(again);
    EXPECT_NE(reloaded, session);
    second.end(reloaded);
  }
  {
    ProgramRun third(folder.file(), "run-c");
    EXPECT_FALSE(third.begin().first) << "the run before ended cleanly";
    EXPECT_TRUE(third.log.empty());
  }
  // Written through a temporary file renamed into place: nothing else is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file().parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{kSessionMarkFileName});
}

TEST(SessionMark, AnEndRemovesOnlyTheMarkItWasMeantFor) {
  MarkFolder folder;
  ProgramRun run(folder.file(), "run-a");
  const std::string earlier = run.begin().second;
  const std::string later = run.begin().second;

  // An end from the page that was replaced arrives after the new page began.
  run.end(earlier);
  EXPECT_TRUE(std::filesystem::exists(folder.file()));

  // Another copy of the program, ending without naming a session, leaves this run's mark.
  ProgramRun other(folder.file(), "run-b");
  other.end(std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(folder.file()));

  // A quit asked of this run ends whichever of its sessions is current.
  run.end(std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(folder.file()));
  run.end(later);
  run.end(std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(folder.file())) << "ending twice is harmless";
}

TEST(SessionMark, WhatIsLeftInPlaceOfTheMarkCountsAsARunThatDidNotEnd) {
  struct Case {
    const char* name;
    std::string left;
  };
  const std::vector<Case> cases = {
      {"an empty file, as a crash can leave it", ""},
      {"bytes that are no session name", std::string("\x00\xff garbage\n", 11)},
      {"the mark of an earlier build", "1"},
      {"another run's mark", "4242-17.3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkFolder folder;
    test::write_text(folder.file(), c.left);
    ProgramRun run(folder.file(), "run-a");
    auto [unclean, session] = run.begin();
    EXPECT_TRUE(unclean);
    EXPECT_EQ(test::read_text(folder.file()), session + "\n") << "replaced by this run's mark";
    run.end(session);
    EXPECT_FALSE(std::filesystem::exists(folder.file()));
  }
}

TEST(SessionMark, AMarkThatCannotBeReadIsNotReportedAtEveryStart) {
  MarkFolder folder;
  std::filesystem::create_directories(folder.file());  // a folder where the file belongs
  ProgramRun run(folder.file(), "run-a");
  EXPECT_FALSE(run.begin().first);
  ASSERT_EQ(run.log.size(), 2U);
  EXPECT_NE(run.log[0].find("[session] cannot read the mark"), std::string::npos);
  EXPECT_NE(run.log[1].find("[session] cannot write the mark"), std::string::npos);
  EXPECT_FALSE(run.call("session_end").ok()) << "the page hears that the end did not land";
  EXPECT_TRUE(std::filesystem::is_directory(folder.file()));
}

TEST(SessionMark, WithoutADataFolderNothingIsKeptOrReported) {
  ProgramRun run(std::nullopt, "run-a");
  auto [unclean, session] = run.begin();
  EXPECT_FALSE(unclean);
  EXPECT_FALSE(session.empty());
  run.end(session);
  EXPECT_TRUE(run.log.empty());
}

TEST(SessionMark, RefusesAMistypedSession) {
  MarkFolder folder;
  ProgramRun run(folder.file(), "run-a");
  run.begin();
  auto refused = run.call("session_end", {{"session", 7}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "invalid args `session`");
  EXPECT_TRUE(std::filesystem::exists(folder.file()));
}

}  // namespace
}  // namespace norb
