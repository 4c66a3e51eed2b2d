/*
 * Bridges WebKit's page notifications to the desktop notifier and carries clicks and closes back.
 * A shown notification sits in shown_ under its desktop id, and that entry links the two sides: a
 * click looks it up, while a close from either side first removes it through forget, so the other
 * side's echo finds nothing and stops. Permission requests and new notifications are first checked
 * against the app's origins.
 */
#include "shell/page_notifications.hpp"

#include <string_view>
#include <utility>

#include "app/identity.hpp"

namespace norb::shell {

namespace {

bool has_origin(std::string_view uri, std::string_view origin) {
  return uri.starts_with(origin) &&
         (uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '#');
}

}  // namespace

PageNotifications::PageNotifications(WebKitWebContext* context,
                                     std::vector<std::string> app_origins,
                                     std::function<void()> focus_main_window)
    : app_origins_(std::move(app_origins)), focus_main_window_(std::move(focus_main_window)) {
  notifier_ = platform::DesktopNotifier::create(
      std::string(identity::kProductName), std::string(identity::kIdentifier),
      {.clicked = [this](std::uint32_t id) { clicked(id); },
       .closed = [this](std::uint32_t id) { desktop_closed(id); }});
  // The app's own pages start out allowed, so the page's first check finds the permission.
  GList* allowed = nullptr;
  for (const auto& origin : app_origins_) {
    if (WebKitSecurityOrigin* security = webkit_security_origin_new_for_uri(origin.c_str())) {
      allowed = g_list_prepend(allowed, security);
    }
  }
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  // Frees the list and drops the reference held on each origin.
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

PageNotifications::~PageNotifications() {
  *alive_ = false;
  // Each "closed" handler holds a raw `this`, and WebKit may keep a notification longer than our
  // reference does.
  for (auto& [id, notification] : shown_) {
    g_signal_handlers_disconnect_by_data(notification.get(), this);
  }
}

// The handlers receive a raw `this`, so this object has to outlive the views attached to it.
void PageNotifications::attach(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), this);
}

// Judges the address the view shows now, so a view that has navigated away from the app no longer
// counts. A view without an address is refused.
bool PageNotifications::is_app_page(WebKitWebView* view) const {
  const gchar* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr) {
    return false;
  }
  for (const auto& origin : app_origins_) {
    if (has_origin(uri, origin)) {
      return true;
    }
  }
  return false;
}

gboolean PageNotifications::on_permission_request(WebKitWebView* view,
                                                  WebKitPermissionRequest* request, gpointer self) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    return FALSE;  // not ours to decide: the view's default
  }
  if (static_cast<PageNotifications*>(self)->is_app_page(view)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean PageNotifications::on_show_notification(WebKitWebView* view,
                                                 WebKitNotification* notification, gpointer self) {
  auto* notifications = static_cast<PageNotifications*>(self);
  // TRUE marks the notification as handled, so WebKit shows none of its own.
  if (!notifications->is_app_page(view)) {
    webkit_notification_close(notification);
    return TRUE;
  }
  platform::DesktopNotice notice{webkit_notification_get_title(notification),
                                 webkit_notification_get_body(notification)};
  // The show callback can run after this handler has returned; this reference keeps the
  // notification alive until then.
  GObjectPtr<WebKitNotification> held(WEBKIT_NOTIFICATION(g_object_ref(notification)));
  std::weak_ptr<bool> alive = notifications->alive_;
  notifications->notifier_->show(
      notice, [notifications, alive,
               held = std::shared_ptr<WebKitNotification>(held.release(), GObjectUnref{})](
                  Result<std::uint32_t> id) {
        // An expired or false flag means `notifications` points at a destroyed object, so this
        // test must precede any use of it.
        if (alive.expired() || !*alive.lock()) {
          return;
        }
        if (!id) {
          g_printerr("[notifications] not shown: %s\n", id.error().message.c_str());
          // The page hears "close" and forgets what a click would have done.
          webkit_notification_close(held.get());
          return;
        }
        g_signal_connect(held.get(), "closed", G_CALLBACK(on_page_closed), notifications);
        // The "closed" handler receives only the notification, so the desktop id travels on it.
        g_object_set_data(G_OBJECT(held.get()), "norb-desktop-id", GUINT_TO_POINTER(id.value()));
        notifications->shown_[id.value()] =
            GObjectPtr<WebKitNotification>(WEBKIT_NOTIFICATION(g_object_ref(held.get())));
      });
  return TRUE;
}

void PageNotifications::on_page_closed(WebKitNotification* notification, gpointer self) {
  auto* notifications = static_cast<PageNotifications*>(self);
  const auto id = static_cast<std::uint32_t>(
      GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(notification), "norb-desktop-id")));
  if (auto held = notifications->forget(id)) {
    notifications->notifier_->close(id);
  }
}

GObjectPtr<WebKitNotification> PageNotifications::forget(std::uint32_t id) {
  auto it = shown_.find(id);
  if (it == shown_.end()) {
    return nullptr;
  }
  GObjectPtr<WebKitNotification> notification = std::move(it->second);
  shown_.erase(it);
  // Without this, desktop_closed closing the returned notification would emit "closed" and enter
  // on_page_closed.
  g_signal_handlers_disconnect_by_data(notification.get(), this);
  return notification;
}

// The entry stays in shown_, so a later close still finds it.
void PageNotifications::clicked(std::uint32_t id) {
  auto it = shown_.find(id);
  if (it == shown_.end()) {
    return;
  }
  if (focus_main_window_) {
    focus_main_window_();
  }
  webkit_notification_clicked(it->second.get());
}

void PageNotifications::desktop_closed(std::uint32_t id) {
  if (auto notification = forget(id)) {
    webkit_notification_close(notification.get());
  }
}

void enable_spell_checking(WebKitWebContext* context) {
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  // WebKit reads the list up to the null entry.
  const gchar* const languages[] = {"en_US", nullptr};
  webkit_web_context_set_spell_checking_languages(context, languages);
}

}  // namespace norb::shell
