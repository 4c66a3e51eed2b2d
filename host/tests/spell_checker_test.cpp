/*
 * Pins the answers of SpellChecker against its real dictionary: which words count as misspelt,
 * what is suggested first, and how a failed load is reported. Some tests call load() first and
 * others go straight to suggest() or misspelt(), so both orders have to work. The last test shares
 * one checker between threads.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "spelling/spell_checker.hpp"

namespace norb::spelling {
namespace {

TEST(SpellChecker, SuggestsForMisspeltWordsOnly) {
  SpellChecker checker;
  ASSERT_TRUE(checker.load().ok());
  auto answer = checker.suggest("recieve");
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value().misspelt);
  ASSERT_FALSE(answer.value().suggestions.empty());
  EXPECT_EQ(answer.value().suggestions.front(), "receive");
  // The list is capped, so only its first entry is compared by value.
  EXPECT_LE(answer.value().suggestions.size(), SpellChecker::kMaxSuggestions);

  auto correct = checker.suggest("receive");
  ASSERT_TRUE(correct.ok());
  EXPECT_FALSE(correct.value().misspelt);
  EXPECT_TRUE(correct.value().suggestions.empty());
}

TEST(SpellChecker, ReadsTheDictionaryRules) {
  SpellChecker checker;
  struct Case {
    std::string word;
    bool misspelt;
  };
  // Ordinals follow the spoken form: 112th is right, while 21th is wrong because 21 takes "st".
  // Both the straight and the curly apostrophe are accepted. A run of 300 letters is reported as
  // not misspelt although it is no word.
  for (const auto& [word, misspelt] : std::vector<Case>{{"21st", false},
                                                        {"112th", false},
                                                        {"21th", true},
                                                        {"don't", false},
                                                        {"don\u2019t", false},
                                                        {"teh", true},
                                                        {std::string(300, 'a'), false}}) {
    auto result = checker.misspelt(word);
    ASSERT_TRUE(result.ok()) << word;
    EXPECT_EQ(result.value(), misspelt) << word;
  }
}

TEST(SpellChecker, TakesWordsWithAccentsWhole) {
  // The dictionary spells it without the accent; the accented word is still one word.
  SpellChecker checker;
  auto answer = checker.suggest("caf\u00e9");
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value().misspelt);
  ASSERT_FALSE(answer.value().suggestions.empty());
  EXPECT_EQ(answer.value().suggestions.front(), "cafe");
}

TEST(SpellChecker, ReportsAMissingDictionaryAndCanBeAskedAgain) {
  SpellChecker checker("", "");
  EXPECT_FALSE(checker.load().ok());
  // Asking after the failed load must again give an error with a message, not an answer that calls
  // the word correct.
  auto answer = checker.suggest("recieve");
  ASSERT_FALSE(answer.ok());
  EXPECT_FALSE(answer.error().message.empty());
}

TEST(SpellChecker, ServesSeveralThreadsAtOnce) {
  SpellChecker checker;
  std::vector<std::thread> threads;
  // One slot per thread, so the counters need no lock; they are read only after every thread has
  // been joined.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&checker, &wrong, t] {
      for (int i = 0; i < 20; ++i) {
        // Even rounds ask for the misspelt word and odd rounds for the correct one, so an answer
        // mixed up between threads is counted as wrong.
        auto answer = checker.suggest(i % 2 == 0 ? "recieve" : "receive");
        if (!answer.ok() || answer.value().misspelt != (i % 2 == 0)) {
          ++wrong[t];
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace norb::spelling
