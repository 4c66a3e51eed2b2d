/*
 * Drives the system commands through the registry with fake `xdg-open` and `gdbus` scripts placed
 * first on PATH. A test calls a command by name, then reads the record its fake left to see the
 * exact arguments, or checks that there is none after a refusal. The fakes run as separate
 * processes, so records are waited for and removed once read. File writing, crash logs and the
 * context menu are checked through files in the temporary folder and the injected
 * SystemCommandDeps.
 */
#include "commands/system_commands.hpp"

#include <gtest/gtest.h>

#include "commands/guard.hpp"
#include "commands/updater.hpp"
#include "support/test_support.hpp"

namespace norb {
namespace {

using test::eventually;
using test::read_lines;
using test::read_text;
using test::TempDir;
using test::write_text;

// Each fake records the arguments it was started with, one per line after the count.
constexpr const char* kRecorder = R"SH(#!/bin/sh
name=$(basename "$0")
{ echo "argc=$#"; for a in "$@"; do echo "$a"; done; } > "$(dirname "$0")/$name.tmp"
mv "$(dirname "$0")/$name.tmp" "$(dirname "$0")/$name.record"
exit "${FAKE_STATUS:-0}"
)SH";

class SystemCommandsTest : public ::testing::Test {
 protected:
  SystemCommandsTest()
      : path_("PATH", (tmp_ / "bin").string() + ":" + std::getenv("PATH")) {  // NOLINT
    for (const char* tool : {"xdg-open", "gdbus"}) {
      // The fakes' folder comes first on PATH, so they are found before the real tools, while the
      // rest of PATH still supplies the `basename`, `dirname` and `mv` that the script needs.
      write_text(tmp_ / "bin" / tool, kRecorder, true);
    }
    SystemCommandDeps deps;
    // Both callbacks read the fixture's members when called, so a test can change click_result_
    // after the commands are registered.
    deps.app_data_dir = [this]() -> Result<std::filesystem::path> { return app_data_; };
    deps.context_click = [this] { return click_result_; };
    register_system_commands(registry_, std::move(deps));
  }

  Result<Json> call(const std::string& name, const Json& args) {
    const Command* command = registry_.find(name);
    if (command == nullptr) {
      // An unknown name comes back as an error, so the test fails on its own check instead of
      // crashing on a null pointer.
      return Error{"no command " + name};
    }
    EXPECT_EQ(command->thread, CommandThread::Main);
    return command->handler(args, {"main"});
  }

  // The arguments a fake tool received, once it has run.
  std::vector<std::string> recorded(const char* tool) {
    const auto file = tmp_ / "bin" / (std::string(tool) + ".record");
    // The script renames its finished file to `.record`, so once that name exists the content is
    // complete.
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(file); })) << tool;
    auto lines = read_lines(file);
    // Removed so that the next recorded() or ran() sees only a later start of the tool.
    std::filesystem::remove(file);
    return lines;
  }

  // Looks once without waiting, so false means only that no record has appeared yet.
  bool ran(const char* tool) {
    return std::filesystem::exists(tmp_ / "bin" / (std::string(tool) + ".record"));
  }

  // Must stay the first member: path_ and app_data_ are built from it, and on the way out PATH is
  // restored before the folder is deleted.
  TempDir tmp_;
  test::ScopedEnv path_;
  // Not created here, so a test starts without an app data folder until it writes a file into it.
  std::filesystem::path app_data_ = tmp_ / "appdata";
  Status click_result_ = Ok{};
  CommandRegistry registry_;
};

TEST_F(SystemCommandsTest, OpensOnlyWhatPassesTheGuards) {
  const std::string folder = (tmp_ / "My Folder").string();
  std::filesystem::create_directories(folder);
  struct Case {
    const char* command;
    const char* key;
    std::string target;
    std::optional<std::string> error;  // nullopt: handed to xdg-open as one argument
  };
  // Leading spaces and capitals do not hide or spoil the scheme, yet an accepted target is passed
  // on unchanged, spaces included. A raw `&` is refused while `%26` passes. The file type is
  // judged without query or fragment and ignoring case, so `setup.EXE?x=1` and `app.js#top` are
  // both refused.
  const std::vector<Case> cases = {
      {"open_in_browser", "url", "ftp://example.org/file.txt",
       "Refused to open URL with disallowed scheme: ftp://example.org/file.txt"},
      {"open_in_browser", "url", "  javascript:alert(1)",
       "Refused to open URL with disallowed scheme:   javascript:alert(1)"},
      {"open_in_browser", "url", "   HTTPS://example.org/page", std::nullopt},
      {"open_in_browser", "url", "https://example.org/?a=1&b=2",
       std::string(kRefusedMetacharacters)},
      {"open_in_browser", "url", "https://example.org/?a=1%26b=2", std::nullopt},
      {"open_in_browser", "url", "https://example.org/setup.EXE?x=1",
       std::string(kRefusedExecutable)},
      {"open_in_browser", "url", "file:///tmp/app.js#top", std::string(kRefusedExecutable)},
      {"open_in_browser", "url", "https://example.org/\tx", std::string(kRefusedControl)},
      {"open_path", "path", folder, std::nullopt},
      {"open_path", "path", (tmp_ / "notes.txt").string(), std::nullopt},
      {"open_path", "path", "/tmp/it\"s.txt", std::string(kRefusedMetacharacters)},
      {"open_path", "path", "/tmp/run.sh", std::string(kRefusedExecutable)},
      {"open_in_notepad", "path", (tmp_ / "notes.txt").string(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.target);
    auto result = call(c.command, {{c.key, c.target}});
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message, *c.error);
      EXPECT_FALSE(ran("xdg-open"));
    } else {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(result.value(), Json(nullptr));
      // `argc=1` shows that the target arrives as a single argument, even for a folder with a
      // space in its name.
      EXPECT_EQ(recorded("xdg-open"), (std::vector<std::string>{"argc=1", c.target}));
    }
  }
}

TEST_F(SystemCommandsTest, RefusesLocalFilesTheHandlerWouldRun) {
  write_text(tmp_ / "launcher.Desktop", "[Desktop Entry]\nExec=x\n");
  write_text(tmp_ / "tool", "#!/bin/sh\n", true);
  write_text(tmp_ / "plain", "text\n");
  const std::string tool = (tmp_ / "tool").string();
  const std::string plain = (tmp_ / "plain").string();
  struct Case {
    const char* command;
    const char* key;
    std::string target;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"open_path", "path", (tmp_ / "launcher.Desktop").string(), true},
      {"open_path", "path", tool, true},
      {"open_in_browser", "url", "file://" + tool, true},
      {"open_in_browser", "url", "FILE://localhost" + tool + "?x", true},
      {"open_in_notepad", "path", tool, true},
      {"open_path", "path", plain, false},
      {"open_in_browser", "url", "file://" + plain, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto result = call(c.command, {{c.key, c.target}});
    EXPECT_EQ(!result.ok(), c.refused);
    if (c.refused) {
      EXPECT_EQ(result.error().message, kRefusedExecutable);
    } else {
      // Waits for the fake and clears its record, so the next allowed case cannot be satisfied by
      // this one's.
      recorded("xdg-open");
    }
  }
}

TEST_F(SystemCommandsTest, ReportsAHandlerThatCannotBeStarted) {
  // Hides the fakes and the real tools alike, since the folder does not exist. `/tmp` itself
  // passes the guards, so the error can only come from starting the handler.
  const test::ScopedEnv path("PATH", (tmp_ / "empty").string());
  auto result = call("open_path", {{"path", "/tmp"}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "No such file or directory");
}

TEST_F(SystemCommandsTest, RevealSelectsTheItemOrFallsBackToItsFolder) {
  // The space and the percent sign both need escaping in the URI: `photo 1%.png` becomes
  // `photo%201%25.png`.
  const std::string path = (tmp_ / "a dir" / "photo 1%.png").string();
  const std::string uri = "file://" + tmp_.path().string() + "/a%20dir/photo%201%25.png";
  ASSERT_TRUE(call("reveal_path", {{"path", path}}).ok());
  // The URI is wrapped as a one-element array of strings, and the last of the ten arguments is an
  // empty one, which the record shows as a blank line.
  EXPECT_EQ(recorded("gdbus"),
            (std::vector<std::string>{
                "argc=10", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                "--object-path", "/org/freedesktop/FileManager1", "--method",
                "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", ""}));

  // No file manager answers: the containing folder opens instead.
  const test::ScopedEnv failing("FAKE_STATUS", "1");
  // The fakes inherit FAKE_STATUS and exit with 1 after recording, so `gdbus` runs first, fails,
  // and the folder is opened through `xdg-open`.
  ASSERT_TRUE(call("reveal_path", {{"path", path}}).ok());
  EXPECT_EQ(recorded("xdg-open"), (std::vector<std::string>{"argc=1", (tmp_ / "a dir").string()}));
  // Clears the record of the failed `gdbus` attempt and proves that it was made.
  recorded("gdbus");

  // The third path holds both a quote and a tab and reports the control character, which fixes the
  // order of the two checks.
  for (const auto& [bad, error] :
       {std::pair{"/tmp/say \"hi\".txt", "Refused: path contains a quote character"},
        std::pair{"/tmp/tab\there.txt", "Refused: path contains control characters"},
        std::pair{"/tmp/\"tab\there", "Refused: path contains control characters"}}) {
    auto result = call("reveal_path", {{"path", bad}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, error);
  }
}

TEST_F(SystemCommandsTest, WriteFileBytesReplacesTheWholeFile) {
  const auto file = tmp_ / "image.png";
  // Longer than what is written next, so old bytes left at the end would show.
  write_text(file, std::string(1000, 'x'));
  ASSERT_TRUE(
      call("write_file_bytes", {{"path", file.string()}, {"contents", {0, 137, 255}}}).ok());
  // 137 is 0x89. The length is given because the data begins with a zero byte, at which a plain C
  // string would end.
  EXPECT_EQ(read_text(file), std::string("\x00\x89\xff", 3));

  // An empty array is valid and empties the file, unlike a missing or mistyped `contents`.
  ASSERT_TRUE(
      call("write_file_bytes", {{"path", file.string()}, {"contents", Json::array()}}).ok());
  EXPECT_EQ(read_text(file), "");

  // Each element must be a whole number from 0 to 255; 256, -1, text and 1.5 are refused rather
  // than converted, and so is a string in place of the array.
  for (const Json& contents : {Json{1, 256}, Json{-1}, Json{"a"}, Json{1.5}, Json("ab")}) {
    auto result = call("write_file_bytes", {{"path", file.string()}, {"contents", contents}});
    ASSERT_FALSE(result.ok()) << contents;
    EXPECT_EQ(result.error().message, "invalid args `contents`");
  }
  // The missing parent folder is not created; the system's own error text comes back.
  auto missing =
      call("write_file_bytes", {{"path", (tmp_ / "no" / "such.png").string()}, {"contents", {1}}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "No such file or directory");
}

TEST_F(SystemCommandsTest, ReadCrashLogsReturnsTheTailsAndNeverFails) {
  // Neither log exists yet, and null stands in for the arguments; both tails are empty strings and
  // the call still succeeds.
  EXPECT_EQ(call("read_crash_logs", nullptr).value(),
            (Json{{"server_tail", ""}, {"launch_tail", ""}}));

  std::string server;
  for (int i = 0; server.size() < std::size_t{100} * 1024; ++i) {
    server += "line " + std::to_string(i) + "\n";
  }
  write_text(app_data_ / "data" / "server.log", server);
  auto logs = call("read_crash_logs", Json::object()).value();
  // The log is a little over 102400 bytes and exactly the last 60000 are returned, even if that
  // cuts the first line in half.
  EXPECT_EQ(logs["server_tail"], server.substr(server.size() - 60000));
  EXPECT_EQ(logs["launch_tail"], "");

  // A cut inside a multi-byte character shows as one replacement character.
  const std::string launch = "\xc3\xa9" + std::string(7999, 'a');
  write_text(app_data_ / "sidecar-launch.log", launch);
  // The file has 2 + 7999 = 8001 bytes and the tail keeps 8000, so the cut falls between the two
  // bytes of the first letter. The lone second byte is replaced by U+FFFD, three bytes in UTF-8,
  // which keeps the answer valid text.
  EXPECT_EQ(call("read_crash_logs", nullptr).value()["launch_tail"],
            "\xef\xbf\xbd" + std::string(7999, 'a'));
}

TEST_F(SystemCommandsTest, ReadCrashLogsWithoutAnAppDataDirGivesEmptyTails) {
  CommandRegistry registry;
  SystemCommandDeps deps;
  // An unknown data folder is treated like missing logs, so the crash view still gets an answer it
  // can show.
  deps.app_data_dir = []() -> Result<std::filesystem::path> { return Error{"unknown"}; };
  register_system_commands(registry, std::move(deps));
  EXPECT_EQ(registry.find("read_crash_logs")->handler(nullptr, {}).value(),
            (Json{{"server_tail", ""}, {"launch_tail", ""}}));
}

TEST_F(SystemCommandsTest, NativeContextMenuUsesTheShellsClick) {
  EXPECT_EQ(call("native_context_menu", nullptr).value(), Json(nullptr));
  click_result_ = Error{"SendInput failed"};
  EXPECT_EQ(call("native_context_menu", nullptr).error().message, "SendInput failed");

  CommandRegistry registry;
  // With no context_click supplied, the command answers with the same error instead of calling an
  // empty function.
  register_system_commands(registry, SystemCommandDeps{});
  EXPECT_EQ(registry.find("native_context_menu")->handler(nullptr, {}).error().message,
            "SendInput failed");
}

TEST_F(SystemCommandsTest, ArgumentsAreCheckedByName) {
  // A missing key and a value of the wrong type give different messages, and both name the key
  // exactly as the caller has to spell it.
  EXPECT_EQ(call("open_path", Json::object()).error().message, "missing required key `path`");
  EXPECT_EQ(call("open_in_browser", {{"url", 5}}).error().message, "invalid args `url`");
  EXPECT_EQ(call("run_updater", Json::object()).error().message,
            "missing required key `installerPath`");
}

}  // namespace
}  // namespace norb
