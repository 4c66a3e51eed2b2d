/*
 * Checks how a program becomes the handler of a URL scheme on a freedesktop system. Two pure text
 * helpers are tested on tables: one writes the program for an Exec line, the other edits the text
 * of a mimeapps.list. The registration itself is then run against temporary XDG folders, and the
 * files it leaves are compared in full.
 */
#include "platform/url_scheme.hpp"

#include <gtest/gtest.h>

#include "platform/desktop_entry.hpp"
#include "support/test_support.hpp"

namespace norb::platform {
namespace {

using test::read_text;

TEST(DesktopEntry, QuotesAndEscapesTheExecProgram) {
  struct Case {
    const char* program;
    const char* exec;
  };
  // Two layers of escaping apply in turn. Exec quoting puts a backslash before a double quote,
  // dollar, backtick or backslash, and the string escaping of desktop files then doubles each
  // backslash, so one backslash in the path ends as four. A percent sign is doubled because Exec
  // reads it as a field code, but it does not call for quotes.
  const Case cases[] = {
      {"/opt/norb/norb", "/opt/norb/norb"},
      {"/opt/My Apps/norb", "\"/opt/My Apps/norb\""},
      {"/opt/a\"b$c`d/norb", "\"/opt/a\\\\\"b\\\\$c\\\\`d/norb\""},
      {"/opt/back\\slash/norb", "\"/opt/back\\\\\\\\slash/norb\""},
      {"/opt/50%/norb", "/opt/50%%/norb"},
      {"/opt/it's/norb", "\"/opt/it's/norb\""},
      {"/opt/new\nline", "\"/opt/new\\nline\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop_entry::exec_argument(c.program), c.exec) << c.program;
  }
}

TEST(DesktopEntry, SetsTheDefaultHandlerAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  // A new line joins the end of its section, ahead of the blank line that separates the next one.
  // An old entry is replaced where it stands, even when written with spaces around '='. The same
  // key under another section is left alone, and a missing section is appended after a blank line.
  const Case cases[] = {
      {"empty", "", "[Default Applications]\nx-scheme-handler/norb=n.desktop;\n"},
      {"other sections only", "[Added Associations]\ntext/plain=ed.desktop;\n",
       "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/norb=n.desktop;\n"},
      {"added to the section",
       "[Default Applications]\ntext/html=web.desktop\n\n[Removed Associations]\na/b=c;\n",
       "[Default Applications]\ntext/html=web.desktop\nx-scheme-handler/norb=n.desktop;\n\n"
       "[Removed Associations]\na/b=c;\n"},
      {"replaces an old handler",
       "[Default Applications]\nx-scheme-handler/norb = old.desktop;\ntext/html=web.desktop\n",
       "[Default Applications]\nx-scheme-handler/norb=n.desktop;\ntext/html=web.desktop\n"},
      {"same key elsewhere untouched", "[Added Associations]\nx-scheme-handler/norb=old.desktop;\n",
       "[Added Associations]\nx-scheme-handler/norb=old.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/norb=n.desktop;\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop_entry::with_default_handler(c.before, "x-scheme-handler/norb", "n.desktop"),
              c.after)
        << c.name;
  }
}

TEST(UrlScheme, RegistersTheProgramAsTheUsersHandler) {
  test::TempDir home;
  // Both variables point into the temporary folder so that the test never touches the real user's
  // handlers.
  const test::ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
  const test::ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
  test::write_text(home / "config" / "mimeapps.list",
                   "[Default Applications]\ntext/html=web.desktop\n");
  const UrlSchemeRegistration registration{"norb", "NORB", "com.norb.app", "/opt/My Apps/norb"};

  ASSERT_TRUE(register_url_scheme(registration).ok());
  // The exact comparison of mimeapps.list below would show a second handler line if repeating the
  // registration added one.
  ASSERT_TRUE(register_url_scheme(registration).ok());  // again: no change

  // The %u stays outside the quotes, since field codes are not expanded inside a quoted Exec
  // argument.
  EXPECT_EQ(read_text(home / "data" / "applications" / "com.norb.app-url-handler.desktop"),
            "[Desktop Entry]\nType=Application\nName=NORB\nExec=\"/opt/My Apps/norb\" %u\n"
            "Terminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/norb;\n");
  EXPECT_EQ(read_text(home / "config" / "mimeapps.list"),
            "[Default Applications]\ntext/html=web.desktop\n"
            "x-scheme-handler/norb=com.norb.app-url-handler.desktop;\n");
}

TEST(UrlScheme, ReportsAFolderThatCannotBeWritten) {
  test::TempDir home;
  // A plain file in the folder's place blocks the creation of anything beneath it whatever rights
  // the test runs with, which removed write permission would not do for root.
  test::write_text(home / "data", "a file where the folder should be");
  const test::ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
  const test::ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
  EXPECT_FALSE(register_url_scheme({"norb", "NORB", "com.norb.app", "/opt/norb"}).ok());
}

}  // namespace
}  // namespace norb::platform
