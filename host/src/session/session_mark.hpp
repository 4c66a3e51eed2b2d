#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_registry.hpp"
#include "core/result.hpp"

namespace norb {

inline constexpr const char* kSessionMarkFileName = "session-active";

// The unclean-exit mark: a small file in the app's data folder that lives from
// the main window's start until its orderly end. One found at a start means the
// run before was killed, crashed or froze. The host writes it, not the page,
// because web storage written just before a kill does not always survive it.
class SessionMark {
 public:
  using Logger = std::function<void(std::string_view)>;

  struct Start {
    bool previous_unclean = false;
    // Names this start's mark, so that an end meant for an earlier page load
    // cannot remove a later one.
    std::string session;
  };

  // `file` is where the mark lives (none: no data folder, nothing is kept);
  // `run_id` tells this run's marks from another run's.
  SessionMark(std::optional<std::filesystem::path> file, std::string run_id, Logger log);

  // Reports whether a mark was left and puts a new one in its place, written
  // durably so that a kill right after it still finds it.
  Start begin();

  // Removes the mark when it is `session`'s, or with none given, when it is
  // any of this run's. A mark another run wrote is left alone.
  Status end(const std::optional<std::string>& session);

 private:
  std::optional<std::filesystem::path> file_;
  std::string run_id_;
  Logger log_;
  unsigned starts_ = 0;
};

// The mark for this program run, in the app's data folder; notices go to stderr.
SessionMark session_mark_for_this_program();

// Registers session_begin -> {unclean, session} and session_end {session?}.
void register_session_commands(CommandRegistry& registry, SessionMark& mark);

}  // namespace norb
