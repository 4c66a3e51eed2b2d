#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace norb::platform {

struct DesktopNotice {
  std::string title;
  std::string body;
};

// The desktop's notification service. Calls and callbacks happen on the
// thread that runs the event loop.
class DesktopNotifier {
 public:
  struct Handlers {
    std::function<void(std::uint32_t id)> clicked;  // the user chose the notification
    std::function<void(std::uint32_t id)> closed;   // dismissed, expired or withdrawn
  };
  using Shown = std::function<void(Result<std::uint32_t> id)>;

  // `app_name` names the sender; `app_icon` is the program's icon name.
  static std::unique_ptr<DesktopNotifier> create(std::string app_name, std::string app_icon,
                                                 Handlers handlers);
  DesktopNotifier() = default;
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;
  DesktopNotifier(DesktopNotifier&&) = delete;
  DesktopNotifier& operator=(DesktopNotifier&&) = delete;
  virtual ~DesktopNotifier() = default;

  // Shows a notice; `shown` gets its id, or the service's refusal.
  virtual void show(const DesktopNotice& notice, Shown shown) = 0;
  virtual void close(std::uint32_t id) = 0;
};

}  // namespace norb::platform
