#include <gtest/gtest.h>

#include <utility>

#include "shell/shell_loop.hpp"

namespace norb::shell {
namespace {

// A toolkit registration may be taken off the loop once only: a second removal
// of the same source is an error in every event loop, and a missed one leaves a
// callback pointing at freed state.
TEST(LoopWatch, UnregistersExactlyOnceWhereverItIsMovedOrEnded) {
  struct Case {
    const char* name;
    void (*use)(LoopWatch made);
  };
  const Case cases[] = {
      {"dropped", [](LoopWatch made) { LoopWatch dropped = std::move(made); }},
      {"cancelled, then dropped",
       [](LoopWatch made) {
         LoopWatch held = std::move(made);
         held.cancel();
         held.cancel();
       }},
      {"moved through two owners",
       [](LoopWatch made) {
         LoopWatch first = std::move(made);
         LoopWatch second = std::move(first);
         first.cancel();  // NOLINT(bugprone-use-after-move): a moved-from watch is empty
       }},
      {"moved onto an empty watch",
       [](LoopWatch made) {
         LoopWatch target;
         target = std::move(made);
       }},
      {"moved onto itself",
       [](LoopWatch made) {
         LoopWatch held = std::move(made);
         LoopWatch& same = held;
         held = std::move(same);
       }},
  };
  for (const auto& c : cases) {
    int cancelled = 0;
    c.use(LoopWatch([&cancelled] { ++cancelled; }));
    EXPECT_EQ(cancelled, 1) << c.name;
  }
}

TEST(LoopWatch, ReplacingAWatchEndsTheOneItHeld) {
  int old_cancelled = 0;
  int new_cancelled = 0;
  LoopWatch held([&old_cancelled] { ++old_cancelled; });
  held = LoopWatch([&new_cancelled] { ++new_cancelled; });
  EXPECT_EQ(old_cancelled, 1);
  EXPECT_EQ(new_cancelled, 0);
  held.cancel();
  EXPECT_EQ(new_cancelled, 1);
}

}  // namespace
}  // namespace norb::shell
