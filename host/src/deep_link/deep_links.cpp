/*
 * Picks this program's links out of command-line arguments and brings them to the UI by two
 * routes. Links present at start wait in the inbox until the main window asks for them; those from
 * a later launch are emitted as events straight away.
 */
#include "deep_link/deep_links.hpp"

#include <string_view>
#include <utility>

namespace norb {
namespace {

constexpr std::string_view kPrefix = "norb://";

}  // namespace

std::vector<std::string> deep_links_from_args(const std::vector<std::string>& args) {
  std::vector<std::string> links;
  for (const auto& arg : args) {
    if (arg.size() >= kPrefix.size() && arg.starts_with(kPrefix)) {
      links.push_back(arg);
    }
  }
  return links;
}

DeepLinkInbox::DeepLinkInbox(std::vector<std::string> start_links)
    : pending_(std::move(start_links)) {}

std::vector<std::string> DeepLinkInbox::take_pending() {
  const std::lock_guard lock(mutex_);
  // Reading and emptying happen under one lock, so two callers cannot both receive the same links.
  return std::exchange(pending_, {});
}

void register_deep_link_commands(CommandRegistry& registry, DeepLinkInbox& inbox) {
  // The handler keeps a reference, so the inbox must outlive the registration.
  registry.add("deep_link_get_current", CommandThread::Main,
               [&inbox](const Json&, const CallContext& ctx) -> Result<Json> {
                 // The start links are the main window's; another window asking
                 // first must not take them away.
                 if (ctx.window_label != "main") {
                   return Json::array();
                 }
                 return Json(inbox.take_pending());
               });
}

void deliver_forwarded_launch(const platform::ForwardedLaunch& launch,
                              const std::function<void()>& focus_main_window, EventSink& events) {
  if (focus_main_window) {
    focus_main_window();
  }
  // A launch without links ends after the focus step, emitting nothing.
  for (const auto& link : deep_links_from_args(launch.args)) {
    events.emit(kDeepLinkEvent, Json(link));
  }
}

}  // namespace norb
