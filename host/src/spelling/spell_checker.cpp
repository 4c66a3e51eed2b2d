/*
 * Checks words and offers corrections through one Hunspell instance, built from dictionary bytes
 * in memory on first need. Each public call takes the mutex and then makes sure the instance is
 * loaded, so callers need not call load() first.
 */
#include "spelling/spell_checker.hpp"

#include <hunspell.hxx>

#include "platform/memory_file.hpp"
#include "spelling/embedded_dictionary.hpp"

namespace norb::spelling {

namespace {

// Hunspell's limit on a word it looks at; anything longer is not a word.
constexpr std::size_t kLongestWord = 100;

}  // namespace

SpellChecker::SpellChecker() : SpellChecker(embedded_affix(), embedded_words()) {}

// Only views are kept, so the bytes behind both arguments must outlive the checker.
SpellChecker::SpellChecker(std::string_view affix, std::string_view words)
    : affix_(affix), words_(words) {}

// Defined here because unique_ptr needs the complete Hunspell type, which the header only
// declares.
SpellChecker::~SpellChecker() = default;

Status SpellChecker::load() {
  std::lock_guard lock(mutex_);
  return load_locked();
}

// The caller must hold mutex_. It is not recursive, so the other methods call this rather than
// load().
Status SpellChecker::load_locked() {
  if (hunspell_) {
    return Ok{};
  }
  if (affix_.empty() || words_.empty()) {
    return Error{"no spelling dictionary in this build"};
  }
  // Hunspell's constructor takes file paths, so the bytes are first given a path each.
  auto affix = platform::MemoryFile::create("en_US.aff", affix_);
  if (!affix) {
    return affix.error();
  }
  auto words = platform::MemoryFile::create("en_US.dic", words_);
  if (!words) {
    return words.error();
  }
  // Hunspell reads both files whole while it is built; they may go afterwards.
  hunspell_ =
      std::make_unique<Hunspell>(affix.value()->path().c_str(), words.value()->path().c_str());
  // The constructor reports no failure, so a known word is tried; a dictionary passed in must
  // therefore accept "the". The reset lets a later call try again.
  if (hunspell_->get_dic_encoding() == nullptr || !hunspell_->spell(std::string("the"))) {
    hunspell_.reset();
    return Error{"the spelling dictionary could not be read"};
  }
  return Ok{};
}

Result<bool> SpellChecker::misspelt(const std::string& word) {
  std::lock_guard lock(mutex_);
  if (Status loaded = load_locked(); !loaded) {
    return loaded.error();
  }
  // The size counts bytes, not letters: 100 are still looked up, while 101 give false, meaning not
  // misspelt.
  if (word.empty() || word.size() > kLongestWord) {
    return false;
  }
  return !hunspell_->spell(word);
}

Result<SpellAnswer> SpellChecker::suggest(const std::string& word) {
  std::lock_guard lock(mutex_);
  if (Status loaded = load_locked(); !loaded) {
    return loaded.error();
  }
  SpellAnswer answer;
  if (word.empty() || word.size() > kLongestWord || hunspell_->spell(word)) {
    return answer;
  }
  answer.misspelt = true;
  for (auto& suggestion : hunspell_->suggest(word)) {
    if (answer.suggestions.size() == kMaxSuggestions) {
      break;
    }
    answer.suggestions.push_back(std::move(suggestion));
  }
  return answer;
}

}  // namespace norb::spelling
