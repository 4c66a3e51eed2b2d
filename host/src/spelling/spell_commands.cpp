/*
 * Exposes the spell checker to the pages as three commands, run on worker threads so that loading
 * or searching the dictionary does not hold up the main thread. Checking and suggesting load the
 * dictionary themselves if spell_load has not run.
 */
#include "spelling/spell_commands.hpp"

#include <string>
#include <utility>

namespace norb {

// `checker` is captured by reference and must outlive the registered handlers.
void register_spelling_commands(CommandRegistry& registry, spelling::SpellChecker& checker,
                                std::function<void()> on_load) {
  registry.add(
      "spell_load", CommandThread::Worker,
      [&checker, on_load = std::move(on_load)](const Json&, const CallContext&) -> Result<Json> {
        // Runs on each spell_load call, before loading, even if the dictionary is already loaded
        // or then fails to load.
        on_load();
        if (Status loaded = checker.load(); !loaded) {
          return loaded.error();
        }
        return Json(nullptr);
      });
  registry.add("spell_check", CommandThread::Worker,
               [&checker](const Json& args, const CallContext&) -> Result<Json> {
                 auto word = required_arg<std::string>(args, "word");
                 if (!word) {
                   return word.error();
                 }
                 auto misspelt = checker.misspelt(word.value());
                 // This tests whether the check could be made, not its outcome; the reply is true
                 // for a misspelt word.
                 if (!misspelt) {
                   return misspelt.error();
                 }
                 return Json(misspelt.value());
               });
  registry.add("spell_suggest", CommandThread::Worker,
               [&checker](const Json& args, const CallContext&) -> Result<Json> {
                 auto word = required_arg<std::string>(args, "word");
                 if (!word) {
                   return word.error();
                 }
                 auto answer = checker.suggest(word.value());
                 if (!answer) {
                   return answer.error();
                 }
                 // A correct word gives misspelt false with an empty list. A misspelt one may have
                 // an empty list too, when Hunspell finds nothing close.
                 return Json{{"misspelt", answer.value().misspelt},
                             {"suggestions", answer.value().suggestions}};
               });
}

}  // namespace norb
