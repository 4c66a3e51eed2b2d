#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

class Hunspell;

namespace norb::spelling {

struct SpellAnswer {
  bool misspelt = false;
  std::vector<std::string> suggestions;  // at most kMaxSuggestions
};

// Hunspell with the embedded English (United States) dictionary. Loaded on
// first use; safe to call from several threads (Hunspell itself is not).
class SpellChecker {
 public:
  static constexpr std::size_t kMaxSuggestions = 3;

  // With no arguments the embedded dictionary; tests may pass their own.
  SpellChecker();
  SpellChecker(std::string_view affix, std::string_view words);
  SpellChecker(const SpellChecker&) = delete;
  SpellChecker& operator=(const SpellChecker&) = delete;
  SpellChecker(SpellChecker&&) = delete;
  SpellChecker& operator=(SpellChecker&&) = delete;
  ~SpellChecker();

  // Builds the checker once; later calls return at once. A failure may be retried.
  Status load();
  Result<bool> misspelt(const std::string& word);
  Result<SpellAnswer> suggest(const std::string& word);

 private:
  Status load_locked();

  std::string_view affix_;
  std::string_view words_;
  std::mutex mutex_;
  std::unique_ptr<Hunspell> hunspell_;
};

}  // namespace norb::spelling
