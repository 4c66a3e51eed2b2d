/*
 * Checks the guard that decides whether a target text may be opened: guard_target returns nothing
 * for an accepted target and otherwise the reason for refusing it. The lower-casing helper is
 * tested on its own because executable endings are matched without regard to case.
 */
#include "commands/guard.hpp"

#include <gtest/gtest.h>

namespace norb {
namespace {

TEST(GuardTarget, RefusesInOrderControlMetacharacterThenExecutable) {
  const std::optional<std::string> accepted;
  const std::optional<std::string> control(kRefusedControl);
  const std::optional<std::string> meta(kRefusedMetacharacters);
  const std::optional<std::string> executable(kRefusedExecutable);
  struct Case {
    const char* target;
    std::optional<std::string> result;
  };
  // Query and fragment are cut off before the ending is judged: "/home/u/notes#.exe" is judged as
  // "/home/u/notes" and passes, while "app.js#section" is judged as "app.js" and does not. The
  // metacharacter test sees the raw text, so "&" is refused and "%26" is not. Control characters
  // run up to the bytes c2 9f; c2 a0 is already allowed.
  const Case cases[] = {
      {"https://example.org/docs/page", accepted},
      {"   HTTPS://Example.org/Page", accepted},
      {"https://example.org/?a=1&b=2", meta},
      {"https://example.org/?a=1%26b=2", accepted},
      {"C:\\Downloads\\setup.EXE?x=1", executable},
      {"/home/u/app.js#section", executable},
      {"/home/u/app.JS?x=1#y", executable},
      {"/home/u/app.json", accepted},
      {"/home/u/notes.txt", accepted},
      {"/home/u/My Folder With Spaces", accepted},
      {"/home/u/notes.txt?next=run.exe", accepted},
      {"/home/u/notes#.exe", accepted},
      {"say \"hi\".txt", meta},
      {"a<b", meta},
      {"a>b", meta},
      {"a^b", meta},
      {"a|b", meta},
      {"it's fine.txt", accepted},
      {"tab\there", control},
      {"line\nbreak.exe", control},
      {"del\x7f", control},
      {"c1 \xc2\x85 next line", control},
      {"c1 \xc2\x9f last", control},
      {"\xc2\xa0 no-break space", accepted},
      {"quote \" and\ttab", control},  // the first failing test decides
      {"pipe | to run.exe", meta},
      {"setup.LN\xe2\x84\xaa", executable},  // KELVIN SIGN lower-cases to "k"
      // Web addresses are judged by their path alone; the host name names no file.
      {"https://example.com", accepted},
      {"https://example.com/", accepted},
      {"HTTP://Downloads.EXE", accepted},
      {"  https://example.com", accepted},
      {"https://example.com?next=/setup.exe", accepted},
      {"https://example.com/setup.exe", executable},
      {"https://example.com/x.js#a", executable},
      {"https://example.com/x.JS?download=1", executable},
      {"https://example.com/run.sh?x=/ok.txt", executable},
      {"https://example.com/docs.exe/readme", accepted},
      {"https://example.com\\setup.exe", executable},  // a backslash is a slash in a web address
      {"https://user.exe@example.com/", accepted},
      {"file:///home/u/setup.com", executable},
      {"/srv/www/example.com", executable},  // outside a web address the whole text counts
      {"archive.tar.gz", accepted},
      {"script.ps1", executable},
      {"module.PSM1", executable},
      {"", accepted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(guard_target(c.target), c.result) << c.target;
  }
}

TEST(GuardTarget, LowerCasesAsFullUnicodeDoesForAsciiComparison) {
  EXPECT_EQ(lower_for_ascii_match("ABC.Exe"), "abc.exe");
  // Three bytes become one ASCII letter. Without this, "setup.LN" followed by the KELVIN SIGN
  // would not match "lnk".
  EXPECT_EQ(lower_for_ascii_match("\xe2\x84\xaa"), "k");
  // One capital letter becomes a plain "i" and a combining dot, so the result is a byte longer
  // than the input.
  EXPECT_EQ(lower_for_ascii_match("\xc4\xb0"), "i\xcc\x87");
  EXPECT_EQ(lower_for_ascii_match("\xc3\x89t\xc3\xa9"), "\xc3\x89t\xc3\xa9");  // stays non-ASCII
}

}  // namespace
}  // namespace norb
