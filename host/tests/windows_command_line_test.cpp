/*
 * Checks the text of the command lines handed to Windows programs, as pure string functions that
 * start nothing. Single arguments are quoted first, argument lists for the shell, Explorer, the
 * process tools and PowerShell are then built on top, and several lists are also joined to show
 * the final line. The updater script is checked last, with the quoting that PowerShell needs in
 * place of the C runtime's.
 */
#include "platform/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace norb::platform::windows_cmd {
namespace {

TEST(WindowsCommandLine, QuotesArgumentsForTheRuntimeParser) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"with space", "\"with space\""},
      {"C:\\My Docs\\", "\"C:\\My Docs\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"C:\\no\\space", "C:\\no\\space"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_argument(c.argument), c.quoted) << c.argument;
  }
}

TEST(WindowsCommandLine, BuildsTheSystemHandlerAndExplorerCommands) {
  const std::string system = system_folder(std::string("C:\\Windows"));
  EXPECT_EQ(system, "C:\\Windows\\System32");
  EXPECT_EQ(system_folder(std::nullopt), "C:\\Windows\\System32");

  // The empty argument after start is the window title. Without it, start would take the quoted
  // path for the title and open nothing.
  const auto argv = system_handler_argv(system + "\\cmd.exe", "C:\\My Docs\\report.txt");
  EXPECT_EQ(argv, (std::vector<std::string>{"C:\\Windows\\System32\\cmd.exe", "/C", "start", "",
                                            "C:\\My Docs\\report.txt"}));
  EXPECT_EQ(command_line(argv),
            "C:\\Windows\\System32\\cmd.exe /C start \"\" \"C:\\My Docs\\report.txt\"");
  EXPECT_EQ(command_line(system_handler_argv("cmd", "https://example.org/?q=1%26b")),
            "cmd /C start \"\" https://example.org/?q=1%26b");

  // Forward slashes become backslashes, and the quotes enclose only the path after the comma. The
  // general quoting would wrap the whole argument, /select included.
  EXPECT_EQ(reveal_command_line("C:\\Windows\\explorer.exe", "C:/Users/me/My file.txt"),
            "C:\\Windows\\explorer.exe /select,\"C:\\Users\\me\\My file.txt\"");
}

TEST(WindowsCommandLine, BuildsTheSweepToolCommands) {
  const std::string system = "C:\\Windows\\System32";
  EXPECT_EQ(command_line(netstat_argv(system)), "C:\\Windows\\System32\\netstat.exe -ano -p TCP");
  // The filter holds spaces but has to reach tasklist as a single argument, hence the quotes
  // around all of it.
  EXPECT_EQ(command_line(tasklist_argv(system, 7312)),
            "C:\\Windows\\System32\\tasklist.exe /FI \"PID eq 7312\" /FO CSV /NH");
  EXPECT_EQ(command_line(taskkill_argv("taskkill", 7312)), "taskkill /T /F /PID 7312");
}

TEST(WindowsCommandLine, BuildsTheUpdaterHelperWithDoubledApostrophes) {
  // The script waits for the old program, pauses, runs the installer to its end and only then
  // starts the new one. SilentlyContinue covers a program that has already exited, for which
  // Wait-Process would report an error.
  const std::string script = updater_script(4242, "\\\\?\\C:\\Users\\O'Brien\\updates\\setup.EXE",
                                            "C:\\Program Files\\NORB\\norb.exe");
  EXPECT_EQ(
      script,
      "Wait-Process -Id 4242 -ErrorAction SilentlyContinue; Start-Sleep -Milliseconds 800; "
      "Start-Process -FilePath '\\\\?\\C:\\Users\\O''Brien\\updates\\setup.EXE' "
      "-ArgumentList '/P' -Wait; Start-Process -FilePath 'C:\\Program Files\\NORB\\norb.exe'");

  EXPECT_EQ(
      updater_argv(std::string("C:\\Windows"), "x"),
      (std::vector<std::string>{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                                "-NoProfile", "-WindowStyle", "Hidden", "-Command", "x"}));
  // Without a Windows folder the bare name is used and left to the system's search, unlike
  // system_folder above, which falls back to a fixed path.
  EXPECT_EQ(updater_argv(std::nullopt, "x").front(), "powershell.exe");
  // Each apostrophe is doubled and no enclosing quotes are added, so two become four; the script
  // supplies the outer pair itself.
  EXPECT_EQ(powershell_single_quoted("''"), "''''");
}

// PowerShell also closes a single-quoted string at the curly quotes U+2018 to U+201B, so
// a profile folder such as C:\Users\O’Brien must not end the installer path early.
TEST(WindowsCommandLine, DoublesEveryQuotePowerShellEndsAStringAt) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  // In UTF-8 the four curly quotes are E2 80 98 to E2 80 9B, so the third byte decides. U+2017
  // ends in 97 and U+201C in 9C, just outside that range, and a sequence cut after two bytes has
  // no third byte to look at and passes through unchanged.
  const Case cases[] = {
      {"O\u2019Brien", "O\u2019\u2019Brien"},
      {"\u2018a\u2019 \u201Ab\u201B", "\u2018\u2018a\u2019\u2019 \u201A\u201Ab\u201B\u201B"},
      {"it's", "it''s"},
      // Neighbours of the quotes in UTF-8 stay single: dashes, double quotes, a cut sequence.
      {"\u2014\u201C\u201D\u2017", "\u2014\u201C\u201D\u2017"},
      {"\xE2\x80", "\xE2\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(powershell_single_quoted(c.text), c.quoted) << c.text;
  }

  // Both paths go through the same doubling, so the program to restart is covered as well as the
  // installer.
  const std::string script = updater_script(7, "C:\\Users\\O\u2019Brien\\AppData\\setup.exe",
                                            "C:\\Users\\O\u2019Brien\\NORB\\norb.exe");
  EXPECT_EQ(script,
            "Wait-Process -Id 7 -ErrorAction SilentlyContinue; Start-Sleep -Milliseconds 800; "
            "Start-Process -FilePath 'C:\\Users\\O\u2019\u2019Brien\\AppData\\setup.exe' "
            "-ArgumentList '/P' -Wait; Start-Process -FilePath "
            "'C:\\Users\\O\u2019\u2019Brien\\NORB\\norb.exe'");
  // A name made to close the string and run a command stays one literal path.
  const std::string hostile =
      updater_script(7, "C:\\x\u2019; Remove-Item C:\\ -Recurse; \u2019.exe", "C:\\norb.exe");
  EXPECT_NE(hostile.find("'C:\\x\u2019\u2019; Remove-Item C:\\ -Recurse; \u2019\u2019.exe'"),
            std::string::npos)
      << hostile;
}

}  // namespace
}  // namespace norb::platform::windows_cmd
