/*
 * Checks how a Windows environment block, a run of NUL-terminated name=value strings closed by one
 * more NUL, is parsed, layered and rebuilt. Parsing yields ordered entries, merging lays the
 * machine's and then the user's entries over the host's, and building turns entries back into a
 * block. Each step is tested alone on literal wide strings, so no real environment is read.
 */
#include "platform/windows_environment.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norb::platform::windows_env {
namespace {

using namespace std::string_literals;
using Entries = std::vector<Entry>;

TEST(WindowsEnvironment, ParsesABlockKeepingDriveFolders) {
  // The s suffix keeps the embedded NULs, where a bare literal would stop at the first. A leading
  // '=' belongs to the name, so =C:=C:\Users splits at its second '=', while A=b=c splits at its
  // first; noequals has no separator and is dropped.
  const std::wstring block = L"=C:=C:\\Users\0Path=C:\\a;C:\\b\0noequals\0EMPTY=\0A=b=c\0\0"s;
  EXPECT_EQ(
      parse_block(block),
      (Entries{
          {L"=C:", L"C:\\Users"}, {L"Path", L"C:\\a;C:\\b"}, {L"EMPTY", L""}, {L"A", L"b=c"}}));
  EXPECT_TRUE(parse_block(L"\0\0"s).empty());
}

TEST(WindowsEnvironment, LaterLayersReplaceByNameButPathsJoin) {
  struct Case {
    const char* name;
    Entries host;
    Entries machine;
    Entries user;
    Entries expected;
  };
  const Case cases[] = {
      {"names compare without case; the host's spelling stays",
       {{L"TEMP", L"host"}, {L"Keep", L"1"}},
       {{L"temp", L"machine"}},
       {{L"Temp", L"user"}, {L"New", L"2"}},
       {{L"TEMP", L"user"}, {L"Keep", L"1"}, {L"New", L"2"}}},
      {"the user's Path follows the machine's",
       {{L"PATH", L"stale"}},
       {{L"Path", L"C:\\Windows\\system32;C:\\Tools"}},
       {{L"Path", L"C:\\Users\\u\\bin"}},
       {{L"PATH", L"C:\\Windows\\system32;C:\\Tools;C:\\Users\\u\\bin"}}},
      {"no doubled separator",
       {},
       {{L"Path", L"C:\\A;"}},
       {{L"PATH", L"C:\\B"}},
       {{L"Path", L"C:\\A;C:\\B"}}},
      {"an empty user Path adds nothing",
       {},
       {{L"Path", L"C:\\A"}},
       {{L"Path", L""}},
       {{L"Path", L"C:\\A"}}},
      {"without a machine Path the user's replaces the host's",
       {{L"Path", L"host"}},
       {},
       {{L"Path", L"user"}},
       {{L"Path", L"user"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merge(c.host, c.machine, c.user), c.expected);
  }
}

TEST(WindowsEnvironment, BlockIsSortedWithoutCaseAndDoublyTerminated) {
  // The order shows that names compare in upper case: '_' (0x5F) comes after 'B' (0x42), but would
  // come before 'b' (0x62).
  const Entries entries = {{L"b", L"2"}, {L"=C:", L"C:\\"}, {L"A", L"1"}, {L"_x", L"3"}};
  EXPECT_EQ(make_block(entries), L"=C:=C:\\\0A=1\0b=2\0_x=3\0\0"s);
  EXPECT_EQ(make_block({}), L"\0\0"s);
}

}  // namespace
}  // namespace norb::platform::windows_env
