// Notifications through the freedesktop notification service on the session bus.
#include <gio/gio.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_notifier.hpp"

namespace norb::platform {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr gint kCallTimeoutMs = 10000;

// Connects on the first show() and keeps that connection until destruction. Each Notify call is
// asynchronous, so its reply may arrive after this object is gone; the shared alive_ flag lets
// on_notify_reply detect that.
class DbusNotifier final : public DesktopNotifier {
 public:
  DbusNotifier(std::string app_name, std::string app_icon, Handlers handlers)
      : app_name_(std::move(app_name)),
        app_icon_(std::move(app_icon)),
        handlers_(std::move(handlers)),
        alive_(std::make_shared<bool>(true)) {}

  DbusNotifier(const DbusNotifier&) = delete;
  DbusNotifier& operator=(const DbusNotifier&) = delete;
  DbusNotifier(DbusNotifier&&) = delete;
  DbusNotifier& operator=(DbusNotifier&&) = delete;

  // Pending replies are not cancelled, only told through alive_ to do nothing. The signal
  // subscriptions carry a raw pointer to this object, and the session connection is shared within
  // the process and may live on, so they are removed before the reference is dropped.
  ~DbusNotifier() override {
    *alive_ = false;
    if (bus_ != nullptr) {
      for (guint subscription : subscriptions_) {
        g_dbus_connection_signal_unsubscribe(bus_, subscription);
      }
      g_object_unref(bus_);
    }
  }

  // A failed connection is reported through `shown` before this method returns; otherwise `shown`
  // runs later from on_notify_reply. Callers must cope with both timings.
  void show(const DesktopNotice& notice, Shown shown) override {
    if (Status connected = connect(); !connected) {
      shown(connected.error());
      return;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions are listed as pairs of key and label. The key "default" stands for activating the
    // notification itself, and on_signal compares against the same word.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_icon_.c_str()));
    // The 0 asks for a new notification instead of replacing one, and the -1 leaves the expiry
    // time to the service. g_variant_new consumes both builders, and the call below takes over the
    // floating result, so nothing is freed here.
    GVariant* parameters =
        g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0U, app_icon_.c_str(),
                      notice.title.c_str(), notice.body.c_str(), &actions, &hints, -1);
    // Ownership passes through the C callback's data pointer: release() gives it up here and
    // on_notify_reply wraps it in a unique_ptr again.
    auto pending = std::make_unique<Pending>(Pending{alive_, std::move(shown)});
    g_dbus_connection_call(bus_, kService, kPath, kInterface, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           on_notify_reply, pending.release());
  }

  // Without a connection no notice was ever shown, so there is nothing to close. The reply is
  // ignored; the service's NotificationClosed signal is what leads to the `closed` handler.
  void close(std::uint32_t id) override {
    if (bus_ == nullptr) {
      return;
    }
    g_dbus_connection_call(bus_, kService, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, nullptr, nullptr, nullptr);
  }

 private:
  struct Pending {
    std::shared_ptr<bool> alive;
    Shown shown;
  };

  // Does nothing once connected. After a failure bus_ stays null, so the next show() tries again.
  Status connect() {
    if (bus_ != nullptr) {
      return Ok{};
    }
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus_ == nullptr) {
      std::string message = error != nullptr ? error->message : "no session bus";
      g_clear_error(&error);
      return Error{"desktop notifications unavailable: " + message};
    }
    for (const char* member : {"ActionInvoked", "NotificationClosed"}) {
      subscriptions_.push_back(
          g_dbus_connection_signal_subscribe(bus_, nullptr, kInterface, member, kPath, nullptr,
                                             G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr));
    }
    return Ok{};
  }

  // The call must be finished even when the notifier is gone, because that is what hands over the
  // reply or error to be freed. The notifier itself is not touched here, only the flag and
  // callback held by Pending.
  static void on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!*pending->alive) {
      g_clear_error(&error);
      if (reply != nullptr) {
        g_variant_unref(reply);
      }
      return;
    }
    if (reply == nullptr) {
      std::string message = error != nullptr ? error->message : "no answer";
      g_clear_error(&error);
      pending->shown(Error{"the notification service refused: " + message});
      return;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    pending->shown(id);
  }

  static void on_signal(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                        const gchar* /*interface*/, const gchar* member, GVariant* parameters,
                        gpointer self) {
    auto* notifier = static_cast<DbusNotifier*>(self);
    guint32 id = 0;
    // The type is checked before unpacking because g_variant_get requires a matching format.
    // Signals of another shape are dropped.
    if (g_strcmp0(member, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      const gchar* action = nullptr;
      // The & borrows the action string from `parameters`, so it must not be freed or kept beyond
      // this call.
      g_variant_get(parameters, "(u&s)", &id, &action);
      if (g_strcmp0(action, "default") == 0 && notifier->handlers_.clicked) {
        notifier->handlers_.clicked(id);
      }
    } else if (g_strcmp0(member, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      if (notifier->handlers_.closed) {
        notifier->handlers_.closed(id);
      }
    }
  }

  std::string app_name_;
  std::string app_icon_;
  Handlers handlers_;
  std::shared_ptr<bool> alive_;
  GDBusConnection* bus_ = nullptr;
  std::vector<guint> subscriptions_;
};

}  // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::create(std::string app_name, std::string app_icon,
                                                         Handlers handlers) {
  return std::make_unique<DbusNotifier>(std::move(app_name), std::move(app_icon),
                                        std::move(handlers));
}

}  // namespace norb::platform
