#pragma once

#include <functional>

namespace norb::shell {

// Runs `on_loss` when the connection to the display is lost, just before the
// process ends. `on_loss` must live until the process ends.
void on_display_loss(std::function<void()>& on_loss);

}  // namespace norb::shell
