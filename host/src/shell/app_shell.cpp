/*
 * Hosts the app's web pages in GTK windows and connects them to the host's commands and events.
 * The constructor sets up one WebKit context, with the UI scheme, event server and notifications;
 * create_window then opens windows in it with a start script carrying the bridge secret. Page
 * calls enter at handle_call, pass the guard and run on the main loop or a worker. Events leave
 * through broadcast, over a page's stream or as a script run from flush_events. events_mutex_
 * covers the stream table, stream labels and script queue, whereas windows_ is used without it and
 * belongs to the GTK thread.
 */
#include "shell/app_shell.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "app/identity.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/page_notifications.hpp"
#include "shell/web_window_gtk.hpp"
#include "webui/content_policy.hpp"
#include "webui/embedded_files.hpp"

namespace norb::shell {

namespace {

// How long pages get to write unsent input and close themselves when the
// program is told to quit (a signal, a session logging out).
constexpr guint kQuitGraceMs = 1500;

// The guard, event server, notifications and start script are all given this same list, so they
// agree on which pages belong to the app. A dev URL adds its origin and leaves the built-in one in
// place.
std::vector<std::string> allowed_origins(const ShellOptions& options) {
  std::vector<std::string> origins{AppShell::kOrigin};
  if (options.dev_url) {
    origins.push_back(webui::origin_of(*options.dev_url));
  }
  return origins;
}

// Serves the embedded UI files under `policy` (a std::string); unknown paths get index.html.
void serve_ui_file(WebKitURISchemeRequest* request, gpointer policy) {
  const auto* file =
      embedded::resolve(embedded::all_files(), webkit_uri_scheme_request_get_path(request));
  // The stream neither copies nor frees the bytes, because no destroy function is passed, so the
  // embedded data has to outlive the request.
  GObjectPtr<GInputStream> stream(
      g_memory_input_stream_new_from_data(file->data, static_cast<gssize>(file->size), nullptr));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(file->size)));
  webkit_uri_scheme_response_set_content_type(response.get(), file->mime_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              static_cast<const std::string*>(policy)->c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Gives each top-level app document its window label, this launch's bridge
// secret and whether pages are drawn with a graphics device, and queues host
// events until the page's bridge module takes over.
std::string start_script(const std::string& label, const std::string& secret,
                         const std::vector<std::string>& origins, const std::string& events_url,
                         const Endpoints& endpoints, bool hardware_graphics, bool bench_markers) {
  // An empty website address leaves the key out altogether, so the page finds no "website" entry
  // rather than an empty one.
  Json reach = {{"engine", endpoints.engine_origin()}, {"platform", endpoints.platform_url}};
  if (!endpoints.website_url.empty()) {
    reach["website"] = endpoints.website_url;
  }
  const Json config = {{"label", label},     {"token", secret},
                       {"origins", origins}, {"events", events_url},
                       {"endpoints", reach}, {"hardwareGraphics", hardware_graphics}};
  // The JSON dump doubles as a JavaScript literal. Subframes and foreign origins return before the
  // bridge object is defined, so they get no secret from it. location.host includes a port that
  // isn't the default, so listed origins must carry it too. Object.freeze is shallow: the pending
  // array can still grow, and __norbHostEvent is a plain property that the bridge module can
  // replace.
  return "(function(){var c=" + config.dump() +
         ";if(window.top!==window)return;"
         "if(c.origins.indexOf(location.protocol+'//'+location.host)<0)return;"
         "var pending=[];"
         "Object.defineProperty(window,'__NORB_BRIDGE__',{value:"
         "Object.freeze({token:c.token,label:c.label,events:c.events,pending:pending,"
         "endpoints:Object.freeze(c.endpoints),hardwareGraphics:c.hardwareGraphics})});"
         "window.__norbHostEvent=function(e,p,b){pending.push([e,p,b]);};" +
         // Module scripts have run by DOMContentLoaded: the UI's first script. The first
         // contentful paint is the first frame that shows more than the background; the UI
         // marks the moment its own first frame has been drawn over the page's copy of it.
         (bench_markers
              ? "var mark=function(n){window.webkit.messageHandlers.norb.postMessage("
                "{token:c.token,command:'bench_mark',args:{name:n}});};"
                "document.addEventListener('DOMContentLoaded',function(){mark('first-script');});"
                "new PerformanceObserver(function(l,o){"
                "if(l.getEntriesByName('first-contentful-paint').length){o.disconnect();"
                "mark('first-paint');}}).observe({type:'paint',buffered:true});"
                "new PerformanceObserver(function(l,o){"
                "if(l.getEntriesByName('loading-screen-drawn').length){o.disconnect();"
                "mark('ui-frame');}}).observe({type:'mark',buffered:true});"
              : "") +
         "})();";
}

// Builds one call as text: "app:quitting" with an empty object gives
// window.__norbHostEvent&&window.__norbHostEvent("app:quitting",{}); and the && turns it into a
// no-op in a document where the start script returned early. The closing semicolon matters,
// because flush_events joins several of these into one script.
std::string event_script(const std::string& event, const Json& payload, const std::string* base64) {
  std::string script = "window.__norbHostEvent&&window.__norbHostEvent(";
  script += Json(event).dump();
  script += ',';
  // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
  // would throw and lose the event.
  script += payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (base64 != nullptr) {
    // Base64 text contains no quotes or backslashes, so it can be put between quotes without
    // escaping.
    script += ",\"" + *base64 + '"';
  }
  script += ");";
  return script;
}

// Hands the driver the main window's existing view instead of creating one, or null once that
// window is gone.
WebKitWebView* create_automation_view(WebKitAutomationSession* /*session*/, gpointer self) {
  WebWindow* main = static_cast<AppShell*>(self)->find_window(AppShell::kMainLabel);
  return main == nullptr ? nullptr : web_view_of(*main);
}

// Runs when a driver opens a session. The create-web-view handler is connected here because the
// session object doesn't exist any earlier.
void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(identity::kProductName).c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_automation_view), self);
}

}  // namespace

// Members are destroyed in reverse order, so the notifications go before the context they were
// built on.
struct AppShell::Toolkit {
  GObjectPtr<WebKitWebContext> context;
  std::unique_ptr<PageNotifications> notifications;
  // Nonzero while the grace timer is pending, which is also how quit() recognises a repeated
  // request.
  guint quit_grace_source = 0;
  // The URI scheme handler holds this string's address, so it must stay in place while pages can
  // load.
  std::string content_policy;
};

// guard_ is built from options_, not from the moved-from parameter, so options_ has to be declared
// before guard_ in the class.
AppShell::AppShell(CommandRegistry& commands, ShellOptions options)
    : commands_(commands),
      options_(std::move(options)),
      guard_(make_bridge_secret(), allowed_origins(options_)),
      toolkit_(std::make_unique<Toolkit>()) {
  WebKitWebsiteDataManager* data_manager = nullptr;
  if (options_.data_dir) {
    const std::string data = (*options_.data_dir / "webview" / "data").string();
    const std::string cache = (*options_.data_dir / "webview" / "cache").string();
    data_manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                   "base-cache-directory", cache.c_str(), nullptr);
  } else {
    // Without a data folder, website data stays in memory and ends with the program.
    data_manager = webkit_website_data_manager_new_ephemeral();
  }
  GObjectPtr<WebKitWebsiteDataManager> manager(data_manager);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
  toolkit_->context.reset(context);
  // Filled in before the scheme is registered, since serve_ui_file reads it through the pointer on
  // each request.
  toolkit_->content_policy =
      webui::content_policy(options_.endpoints.platform_url, options_.endpoints.engine_port);
  webkit_web_context_register_uri_scheme(context, kScheme, serve_ui_file, &toolkit_->content_policy,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  event_server_ = std::make_unique<EventServer>(
      allowed_origins(options_),
      [this](const std::string& label, const std::string& token) {
        return authorize_stream(label, token);
      },
      [this](const std::string& label, int socket_fd) { adopt_stream(label, socket_fd); });
  // The main window is looked up at the time of the callback because it may have closed since.
  toolkit_->notifications =
      std::make_unique<PageNotifications>(context, allowed_origins(options_), [this] {
        if (WebWindow* main = find_window(kMainLabel)) {
          main->unminimize();
          main->focus();
        }
      });
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

// The grace timer holds a raw pointer to this object, so it is removed before anything else is
// torn down.
AppShell::~AppShell() {
  if (toolkit_->quit_grace_source != 0) {
    g_source_remove(toolkit_->quit_grace_source);
  }
  // The server's callbacks capture this object and use the stream tables, so it goes while those
  // still exist.
  event_server_.reset();
  // Windows first: their views reference the web context.
  for (auto& [label, window] : windows_) {
    window->destroy();
  }
  windows_.clear();
}

// A dev URL replaces the whole base address; otherwise a hash of "#a" opens kOrigin +
// "/index.html#a". Labels must be unique among open windows, as they key windows_, the streams and
// the events meant for one window.
WebWindow& AppShell::create_window(const WindowSpec& spec) {
  const std::string base =
      options_.dev_url ? *options_.dev_url : std::string(kOrigin) + "/index.html";
  const std::string script =
      start_script(spec.label, guard_.secret(), allowed_origins(options_),
                   event_server_ ? event_server_->url() : "", options_.endpoints,
                   options_.hardware_acceleration, options_.bench_markers);
  // Under WebKitWebDriver every window is reachable as a browsing context of the session.
  const ViewOptions view{.automation = options_.automation,
                         .hardware_acceleration = options_.hardware_acceleration};
  auto window =
      open_web_window(*this, spec, toolkit_->context.get(), script, base + spec.hash, view);
  WebWindow& created = *window;
  toolkit_->notifications->attach(web_view_of(created));
  windows_[spec.label] = std::move(window);
  std::lock_guard lock(events_mutex_);
  // From here authorize_stream accepts the label and broadcast counts the window as a receiver.
  stream_labels_.push_back(spec.label);
  return created;
}

WebWindow* AppShell::find_window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> AppShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) {
    labels.push_back(label);
  }
  return labels;
}

// Picks the active window and falls back to the main one when none is active; it fails when
// neither exists.
Status AppShell::context_click() {
  WebWindow* target = find_window(kMainLabel);
  for (auto& [label, window] : windows_) {
    if (window->is_active()) {
      target = window.get();
    }
  }
  if (target == nullptr) {
    return Error{"SendInput failed"};
  }
  return target->synthesize_right_click();
}

// Returns at once without windows, because it is the closing of the last window that normally ends
// the loop. The ready step is queued as an idle source, so it runs once the loop is turning.
void AppShell::run() {
  if (windows_.empty()) {
    return;
  }
  loop_running_ = true;
  if (ready_step_) {
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer self) -> gboolean {
          auto* shell = static_cast<AppShell*>(self);
          shell->ready_step_();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  gtk_main();
  loop_running_ = false;
}

// The first call tells the pages and starts the grace timer; a second call within those 1500 ms
// closes the windows at once. If the pages close themselves sooner, window_destroyed ends the loop
// and the destructor removes the leftover timer.
void AppShell::quit() {
  if (windows_.empty()) {
    if (loop_running_) {
      gtk_main_quit();
    }
    return;
  }
  if (toolkit_->quit_grace_source != 0) {
    destroy_all_windows();
    return;
  }
  emit("app:quitting", Json::object());
  toolkit_->quit_grace_source = g_timeout_add(
      kQuitGraceMs,
      [](gpointer self) -> gboolean {
        static_cast<AppShell*>(self)->quit_grace_over();
        return G_SOURCE_REMOVE;
      },
      this);
}

void AppShell::quit_grace_over() {
  // The source ends when its callback returns, so the id is cleared to keep the destructor from
  // removing a source that no longer exists.
  toolkit_->quit_grace_source = 0;
  destroy_all_windows();
}

// Works from a copy of the labels because windows_ shrinks during the loop. Each label is looked
// up again, since closing the main window calls this method from window_destroyed and the nested
// call may already have closed the rest.
void AppShell::destroy_all_windows() {
  // Destroying a window drops it from windows_; the last one ends the loop.
  for (const std::string& label : window_labels()) {
    if (WebWindow* window = find_window(label)) {
      gtk_widget_destroy(GTK_WIDGET(gtk_window_of(*window)));
    }
  }
}

// The label must belong to an open window and the token must match. No page address is at hand
// here, so the built-in origin stands in for the one the guard expects.
bool AppShell::authorize_stream(const std::string& label, const std::string& token) {
  std::lock_guard lock(events_mutex_);
  return std::find(stream_labels_.begin(), stream_labels_.end(), label) != stream_labels_.end() &&
         guard_.check(std::string(kOrigin) + "/", token).ok();
}

// Later events for this label go to the stream. Scripts queued before this still run, as their
// list of served windows was fixed when they were queued.
void AppShell::adopt_stream(const std::string& label, int socket_fd) {
  auto stream = std::make_shared<EventStream>(socket_fd);
  std::lock_guard lock(events_mutex_);
  streams_[label] = std::move(stream);  // a reloaded page replaces its old stream
}

void AppShell::page_replaced(const std::string& label) {
  // The old page's stream may not have noticed its close yet; events written to it now would
  // be lost. The new page gets scripts until it opens a stream of its own.
  std::lock_guard lock(events_mutex_);
  // The label stays in stream_labels_, so the new page can still be authorized and broadcast sees
  // a window that needs scripts.
  streams_.erase(label);
}

// The atomic exchange lets one caller through, however many threads ask, and the idle source moves
// the WebKit work onto the main loop.
void AppShell::start_spell_checking() {
  if (spell_checking_requested_.exchange(true)) {
    return;
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer self) -> gboolean {
        enable_spell_checking(static_cast<AppShell*>(self)->toolkit_->context.get());
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// Bookkeeping after a window has closed. Its stream and label go first, so a concurrent broadcast
// stops counting it; an unknown label then changes nothing more.
void AppShell::window_destroyed(const std::string& label) {
  {
    std::lock_guard lock(events_mutex_);
    streams_.erase(label);
    std::erase(stream_labels_, label);
  }
  auto it = windows_.find(label);
  if (it == windows_.end()) {
    return;
  }
  // The GTK window is already gone; dropping our record is all that is left.
  std::unique_ptr<WebWindow> record = std::move(it->second);
  // The record was moved out first, so the window object lives until this method returns, while
  // find_window no longer finds it.
  windows_.erase(it);

  // loop_running_ is checked because gtk_main_quit is valid only inside a running loop.
  if (windows_.empty()) {
    if (loop_running_) {
      gtk_main_quit();
    }
    return;
  }
  // The secondary windows belong to the main one: left behind, a versions or live test window
  // would keep the program and its Engine alive with nothing to bring the main window back.
  if (label == kMainLabel) {
    destroy_all_windows();
  }
}

// Each path answers exactly once. The guard comes before the lookup, so a page without the right
// token doesn't learn which commands exist.
void AppShell::handle_call(const std::string& label, const std::string& message,
                           const std::string& page_uri, BridgeReply reply) {
  auto call = parse_bridge_call(message);
  if (!call) {
    reply(encode_reply(call.error()));
    return;
  }
  if (auto allowed = guard_.check(page_uri, call.value().token); !allowed) {
    std::fprintf(stderr, "[bridge] %s (%s)\n", allowed.error().message.c_str(),
                 call.value().command.c_str());
    reply(encode_reply(allowed.error()));
    return;
  }
  const Command* command = commands_.find(call.value().command);
  if (command == nullptr) {
    reply(encode_reply(Error{"unknown host command: " + call.value().command}));
    return;
  }
  CallContext ctx{label};
  // Main-thread commands finish before this method returns, so a slow one holds up the interface.
  if (command->thread == CommandThread::Main) {
    reply(encode_reply(run_command(*command, call.value().args, ctx)));
    return;
  }
  // The reply is called on the worker thread. The command is captured as a pointer, so the
  // registry must keep it in place until the job has run.
  workers_.post([reply = std::move(reply), command, args = call.value().args,
                 ctx = std::move(ctx)] { reply(encode_reply(run_command(*command, args, ctx))); });
}

// The frame is built right away, but the script text only if some window lacks a live stream. The
// lambda may capture by reference because broadcast calls it before returning.
void AppShell::emit(const std::string& event, const Json& payload) {
  broadcast(EventStream::frame(event, payload, {}, false),
            [&] { return event_script(event, payload, nullptr); });
}

namespace {

// Empty bytes still yield a third argument, an empty string, so the page can tell a byte event
// from a plain one.
std::string bytes_script(const std::string& event, const Json& fields,
                         std::span<const std::uint8_t> bytes) {
  GCharPtr encoded(g_base64_encode(bytes.data(), bytes.size()));
  const std::string base64(encoded.get());
  return event_script(event, fields, &base64);
}

}  // namespace

void AppShell::emit_bytes(const std::string& event, Json fields,
                          std::span<const std::uint8_t> bytes) {
  // Pages without a stream yet (still loading) get the bytes as base64 text.
  broadcast(EventStream::frame(event, fields, bytes, true),
            [&] { return bytes_script(event, fields, bytes); });
}

void AppShell::emit_to(const std::string& window, const std::string& event, const Json& payload) {
  broadcast(
      EventStream::frame(event, payload, {}, false),
      [&] { return event_script(event, payload, nullptr); }, &window);
}

void AppShell::emit_bytes_to(const std::string& window, const std::string& event, Json fields,
                             std::span<const std::uint8_t> bytes) {
  broadcast(
      EventStream::frame(event, fields, bytes, true),
      [&] { return bytes_script(event, fields, bytes); }, &window);
}

// Streams are served first and scripts fill the gaps. With three windows and two live streams, two
// labels are recorded, 2 is less than 3, and a script is queued that skips those two. The script
// callback runs with events_mutex_ held, so it must not emit events itself.
void AppShell::broadcast(const std::string& frame, const std::function<std::string()>& script,
                         const std::string* only) {
  std::lock_guard lock(events_mutex_);
  QueuedScript queued{"", {}, only ? std::optional<std::string>(*only) : std::nullopt};
  std::size_t windows = stream_labels_.size();
  if (only != nullptr) {
    // A label that has closed counts as zero windows, so the check below returns and nothing is
    // queued for it.
    windows = std::count(stream_labels_.begin(), stream_labels_.end(), *only);
  }
  for (auto& [label, stream] : streams_) {
    // A dead stream isn't recorded as delivered, so its window gets the script instead.
    if ((only == nullptr || label == *only) && stream->alive()) {
      stream->push(frame);
      queued.delivered_by_stream.push_back(label);
    }
  }
  if (queued.delivered_by_stream.size() >= windows) {
    return;  // every window it is for has its stream
  }
  queued.script = script();
  pending_scripts_.push_back(std::move(queued));
  // One idle callback serves a whole burst of events; the flag stays set until flush_events takes
  // the queue.
  if (!flush_scheduled_) {
    flush_scheduled_ = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          static_cast<AppShell*>(self)->flush_events();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

void AppShell::flush_events() {
  std::vector<QueuedScript> scripts;
  {
    std::lock_guard lock(events_mutex_);
    // Swapping the queue out lets the scripts run without the lock. The flag is cleared in the
    // same locked step, so an event arriving afterwards schedules a flush of its own.
    scripts.swap(pending_scripts_);
    flush_scheduled_ = false;
  }
  // One evaluation per window for everything queued since the last flush.
  for (auto& [label, window] : windows_) {
    std::string batch;
    for (const auto& queued : scripts) {
      const auto& skip = queued.delivered_by_stream;
      // A script joins the batch if it is meant for this window, or for all, and no stream
      // delivered it already. Batches keep the order in which events were queued.
      if ((!queued.only || *queued.only == label) &&
          std::find(skip.begin(), skip.end(), label) == skip.end()) {
        batch += queued.script;
      }
    }
    if (!batch.empty()) {
      window->run_script(batch);
    }
  }
}

}  // namespace norb::shell
