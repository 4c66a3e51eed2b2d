// Windows: toast notifications need the app's registration with the system
// (an AppUserModelID and a Start-menu shortcut), which the installer does not
// make yet. Until it does, notices are refused, and the page forgets their
// click actions as it does for any refused notice.
#include "platform/desktop_notifier.hpp"

namespace norb::platform {

namespace {

class UnavailableNotifier final : public DesktopNotifier {
 public:
  void show(const DesktopNotice& /*notice*/, Shown shown) override {
    shown(Error{"desktop notifications are not available on this system yet"});
  }
  void close(std::uint32_t /*id*/) override {}
};

}  // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::create(std::string /*app_name*/,
                                                         std::string /*app_icon*/,
                                                         Handlers /*handlers*/) {
  return std::make_unique<UnavailableNotifier>();
}

}  // namespace norb::platform
