#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/command_registry.hpp"
#include "bridge/event_sink.hpp"
#include "platform/single_instance.hpp"

namespace norb {

inline constexpr const char* kDeepLinkEvent = "deep-link-url";

// The arguments that are deep links of this program: at least 7 characters
// and beginning with "norb://" exactly (case-sensitive), in order.
std::vector<std::string> deep_links_from_args(const std::vector<std::string>& args);

// Deep links the program was started with, held until the main window asks.
class DeepLinkInbox {
 public:
  DeepLinkInbox() = default;
  explicit DeepLinkInbox(std::vector<std::string> start_links);

  // The held links; later calls get none.
  std::vector<std::string> take_pending();

 private:
  std::mutex mutex_;
  std::vector<std::string> pending_;
};

// `deep_link_get_current`: the main window's request for the links present at
// start; the result is an array of strings (empty for other windows).
void register_deep_link_commands(CommandRegistry& registry, DeepLinkInbox& inbox);

// A later launch reached the running copy: bring the main window forward
// (`focus_main_window` skips that when there is none) and send each of its
// deep links to every window as `deep-link-url`.
void deliver_forwarded_launch(const platform::ForwardedLaunch& launch,
                              const std::function<void()>& focus_main_window, EventSink& events);

}  // namespace norb
