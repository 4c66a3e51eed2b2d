#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop_notifier.hpp"
#include "shell/gobject_ptr.hpp"

namespace norb::shell {

// The pages' notifications: the app's own pages are granted the permission,
// their notifications go to the desktop's notification service, and a click
// there brings the main window back and reaches the page's notification.
class PageNotifications {
 public:
  PageNotifications(WebKitWebContext* context, std::vector<std::string> app_origins,
                    std::function<void()> focus_main_window);
  PageNotifications(const PageNotifications&) = delete;
  PageNotifications& operator=(const PageNotifications&) = delete;
  PageNotifications(PageNotifications&&) = delete;
  PageNotifications& operator=(PageNotifications&&) = delete;
  ~PageNotifications();

  void attach(WebKitWebView* view);

 private:
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                                       gpointer self);
  static void on_page_closed(WebKitNotification* notification, gpointer self);
  [[nodiscard]] bool is_app_page(WebKitWebView* view) const;
  void clicked(std::uint32_t id);
  void desktop_closed(std::uint32_t id);
  GObjectPtr<WebKitNotification> forget(std::uint32_t id);

  std::vector<std::string> app_origins_;
  std::function<void()> focus_main_window_;
  std::unique_ptr<platform::DesktopNotifier> notifier_;
  std::map<std::uint32_t, GObjectPtr<WebKitNotification>> shown_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Underlines misspelt words in editable fields, in English (United States)
// whatever the system's language.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace norb::shell
