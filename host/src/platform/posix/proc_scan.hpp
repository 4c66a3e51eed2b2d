#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace norb::platform::posix {

// Ends `root`, every process descended from it and, when `root` leads its own
// session, every process left in that session (children that were re-parented
// after their parent died). The tree is frozen first so nothing can fork away
// while it is being collected. Does not wait.
void kill_process_tree(pid_t root);

// /proc/<pid>/comm without the line end.
std::optional<std::string> process_comm(pid_t pid);

// System error text for errno `error`.
std::string error_text(int error);

}  // namespace norb::platform::posix
