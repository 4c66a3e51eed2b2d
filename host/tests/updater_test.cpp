/*
 * Runs the updater against real shell scripts in a temporary folder that stands for the installed
 * program and its app data. The fixture builds the folder tree and a context whose callbacks point
 * into it, and the tests then swap single callbacks or add files to reach each refusal. The full
 * run checks the order of events through a log that both scripts append to.
 */
#include "commands/updater.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace norb {
namespace {

using test::eventually;
using test::read_lines;
using test::TempDir;
using test::write_text;

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    std::filesystem::create_directories(updates_);
    write_text(tmp_ / "program", "#!/bin/sh\necho \"program $#\" >> \"$(dirname \"$0\")/log\"\n",
               true);
    context_.app_data_dir = [this]() -> Result<std::filesystem::path> { return app_data_; };
    context_.current_executable = [this]() -> Result<std::filesystem::path> {
      return tmp_ / "program";
    };
  }

  // Folds success into the text "ok", so that a failing comparison prints the updater's own
  // message.
  std::string error_of(const std::string& installer) {
    Status status = run_updater(installer, context_);
    return status ? "ok" : status.error().message;
  }

  // Declared first because the two paths below are initialised from it, and members are
  // initialised in the order of declaration.
  TempDir tmp_;
  std::filesystem::path app_data_ = tmp_ / "appdata";
  std::filesystem::path updates_ = app_data_ / "data" / "updates";
  UpdaterContext context_;
};

TEST_F(UpdaterTest, InstallsAfterTheProgramExitsAndStartsItAgain) {
  // Downloaded without the execute bit; the name has an apostrophe and an upper-case extension.
  const auto installer = updates_ / "O'Brien Setup.RUN";
  write_text(installer,
             "#!/bin/sh\nlog=\"" + (tmp_ / "log").string() +
                 "\"\necho \"installer $*\" >> \"$log\"\nsleep 0.2\necho \"installer done\" >> "
                 "\"$log\"\n");
  // A separate sleeping process plays the running program. It sits in an optional so that the test
  // can choose the moment it ends.
  std::optional<test::TestProcess> running_program(std::vector<std::string>{"sleep", "60"});
  context_.process_id = static_cast<platform::ProcessId>(running_program->pid());

  ASSERT_EQ(error_of(installer.string()), "ok");
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "log"));  // still waiting for the program to end

  running_program.reset();
  ASSERT_TRUE(eventually([&] { return read_lines(tmp_ / "log").size() == 3; }));
  // The installer sleeps between its two lines, so "program 0" in last place shows that the
  // restart waited for the installer to finish, not just to start.
  EXPECT_EQ(read_lines(tmp_ / "log"),
            (std::vector<std::string>{"installer /P", "installer done", "program 0"}));
}

TEST_F(UpdaterTest, RefusesInstallersOutsideTheUpdatesFolderOrOfAnotherKind) {
  write_text(app_data_ / "outside.run", "");
  write_text(app_data_ / "data" / "updates-old" / "setup.run", "");
  write_text(tmp_ / "elsewhere" / "real.run", "");
  // The link itself lies in the updates folder but its target does not, so the check has to follow
  // links before it compares folders.
  std::filesystem::create_symlink(tmp_ / "elsewhere" / "real.run", updates_ / "link.run");
  write_text(updates_ / "setup.exe", "");
  write_text(updates_ / "setup", "");
  const std::string outside = "Refused: installer is outside the updates directory";
  struct Case {
    std::string path;
    std::string error;
  };
  // The first path climbs from appdata/data/updates to appdata/outside.run, which a comparison of
  // the raw text would accept. The updates-old folder shares its leading characters with updates
  // and must still count as outside. An empty path is reported like a missing file.
  const Case cases[] = {
      {(updates_ / ".." / ".." / "outside.run").string(), outside},
      {(app_data_ / "data" / "updates-old" / "setup.run").string(), outside},
      {(updates_ / "link.run").string(), outside},
      {(updates_ / "setup.exe").string(), "Refused: installer is not a .run"},
      {(updates_ / "setup").string(), "Refused: installer is not a .run"},
      {(updates_ / "missing.run").string(), "Installer not found: No such file or directory"},
      {"", "Installer not found: No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.path), c.error) << c.path;
  }
}

TEST_F(UpdaterTest, ReportsWhatItCouldNotResolve) {
  write_text(updates_ / "setup.run", "");
  const std::string installer = (updates_ / "setup.run").string();

  // The overrides pile up: this callback keeps failing in the two steps below, yet their errors
  // are the ones reported. That fixes the order in which the updater resolves things, with the app
  // data and updates folders before the current program.
  context_.current_executable = []() -> Result<std::filesystem::path> { return Error{"gone"}; };
  EXPECT_EQ(error_of(installer), "No current exe: gone");

  context_.app_data_dir = []() -> Result<std::filesystem::path> { return Error{"unknown"}; };
  EXPECT_EQ(error_of(installer), "No app data dir: unknown");

  context_.app_data_dir = [this]() -> Result<std::filesystem::path> { return tmp_ / "other"; };
  EXPECT_EQ(error_of(installer), "No updates dir: No such file or directory");
}

TEST(PathIsInside, ComparesWholeComponents) {
  struct Case {
    const char* child;
    const char* folder;
    bool inside;
  };
  // A trailing slash on the folder makes no difference, a folder is not inside itself, and
  // updates-old is no match for updates although the text begins alike.
  const Case cases[] = {
      {"/a/updates/x.run", "/a/updates", true},
      {"/a/updates/sub/x.run", "/a/updates/", true},
      {"/a/updates-old/x.run", "/a/updates", false},
      {"/a/updates", "/a/updates", false},
      {"/a/x.run", "/a/updates", false},
      {"/b/updates/x.run", "/a/updates", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_is_inside(c.child, c.folder), c.inside) << c.child << " in " << c.folder;
  }
}

}  // namespace
}  // namespace norb
