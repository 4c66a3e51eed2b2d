/*
 * Lets pages open file choosers and use the clipboard by registering commands on top of GTK. The
 * handlers are registered for the main thread, because GTK may only be used from one. A chooser
 * finds its parent window through the label in the call context, runs until the user answers, and
 * returns plain paths as JSON. Cancelling gives null, not an error. The dialog handlers hold
 * `shell` by reference, so it must outlive their use.
 */
#include "shell/dialog_commands.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/app_shell.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/web_window_gtk.hpp"

namespace norb::shell {

namespace {

// A label with no window gives null, which GTK accepts: the dialog then opens without a parent.
GtkWindow* parent_of(AppShell& shell, const CallContext& ctx) {
  WebWindow* window = shell.find_window(ctx.window_label);
  return window == nullptr ? nullptr : gtk_window_of(*window);
}

// filters: [{name, extensions: ["png", "jpg"]}]
void add_filters(GtkFileChooser* chooser, const Json& args) {
  // A missing or non-array value adds no filter, so the chooser shows all files. Entries that are
  // not objects are skipped rather than failing the call.
  const auto filters = args.find("filters");
  if (filters == args.end() || !filters->is_array()) {
    return;
  }
  for (const auto& filter : *filters) {
    if (!filter.is_object()) {
      continue;
    }
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.value("name", std::string("Files")).c_str());
    for (const auto& extension : filter.value("extensions", Json::array())) {
      if (extension.is_string()) {
        // Extensions come without a dot: "png" becomes the pattern "*.png".
        gtk_file_filter_add_pattern(gtk_filter, ("*." + extension.get<std::string>()).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

// GTK hands over both the list and its strings, so each name is copied before the two are freed
// together. An empty list is a null pointer and gives an empty vector.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<char*>(item->data));
  }
  g_slist_free_full(files, g_free);
  return paths;
}

Result<Json> open_dialog(AppShell& shell, const Json& args, const CallContext& ctx) {
  const bool directory = args.value("directory", false);
  const bool multiple = args.value("multiple", false);
  // A native chooser is not a widget, so the caller holds a real reference, which the pointer
  // drops on every return path. The two null labels ask GTK for its standard button texts.
  GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
      args.value("title", std::string(directory ? "Open Folder" : "Open")).c_str(),
      parent_of(shell, ctx),
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr));
  auto* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
  if (args.contains("defaultPath") && args.at("defaultPath").is_string()) {
    gtk_file_chooser_set_current_folder(chooser, args.at("defaultPath").get<std::string>().c_str());
  }
  add_filters(chooser, args);
  // This runs a nested main loop until the user answers, so other main-thread work goes on
  // meanwhile and may change the shell's windows.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) {
    return Json(nullptr);
  }
  const auto paths = chosen_paths(chooser);
  if (multiple) {
    return Json(paths);
  }
  // GTK lists only files with a local path, so an accepted dialog can still yield none, and
  // front() needs an element.
  return paths.empty() ? Json(nullptr) : Json(paths.front());
}

Result<Json> save_dialog(AppShell& shell, const Json& args, const CallContext& ctx) {
  GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
      args.value("title", std::string("Save As")).c_str(), parent_of(shell, ctx),
      GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  auto* chooser = GTK_FILE_CHOOSER(dialog.get());
  // GTK asks about an existing file before it accepts, so a returned path may already exist with
  // the user's consent to replace it.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (args.contains("defaultPath") && args.at("defaultPath").is_string()) {
    // Here the path includes a file name, unlike in the open dialog, where it is a folder.
    // "/home/a/report.pdf" opens /home/a with "report.pdf" filled in; a bare "report.pdf" sets
    // only the name.
    const std::filesystem::path suggested = args.at("defaultPath").get<std::string>();
    if (suggested.has_parent_path()) {
      gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
    }
    gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
  }
  add_filters(chooser, args);
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) {
    return Json(nullptr);
  }
  const auto paths = chosen_paths(chooser);
  return paths.empty() ? Json(nullptr) : Json(paths.front());
}

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

void register_dialog_commands(CommandRegistry& registry, AppShell& shell) {
  registry.add(
      "dialog_open", CommandThread::Main,
      [&shell](const Json& args, const CallContext& ctx) { return open_dialog(shell, args, ctx); });
  registry.add(
      "dialog_save_file", CommandThread::Main,
      [&shell](const Json& args, const CallContext& ctx) { return save_dialog(shell, args, ctx); });
  registry.add("clipboard_read_text", CommandThread::Main,
               [](const Json&, const CallContext&) -> Result<Json> {
                 // Waits in a nested main loop for the program that owns the clipboard. Null means
                 // there is no text to be had.
                 GCharPtr text(gtk_clipboard_wait_for_text(clipboard()));
                 return text ? Json(std::string(text.get())) : Json(nullptr);
               });
  registry.add("clipboard_write_text", CommandThread::Main,
               [](const Json& args, const CallContext&) -> Result<Json> {
                 auto text = required_arg<std::string>(args, "text");
                 if (!text) {
                   return text.error();
                 }
                 gtk_clipboard_set_text(clipboard(), text.value().c_str(),
                                        static_cast<gint>(text.value().size()));
                 return Json(nullptr);
               });
  // {image: base64 of an encoded image (PNG, JPEG, ...)}
  registry.add(
      "clipboard_write_image", CommandThread::Main,
      [](const Json& args, const CallContext&) -> Result<Json> {
        auto image = required_arg<std::string>(args, "image");
        if (!image) {
          return image.error();
        }
        gsize length = 0;
        GCharPtr bytes(reinterpret_cast<gchar*>(g_base64_decode(image.value().c_str(), &length)));
        GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
        GError* error = nullptr;
        // Closing tells the loader that the data is complete, which is when a truncated image
        // shows up. If the write fails, close is skipped and `error` keeps the first cause.
        if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.get()),
                                    length, &error) == FALSE ||
            gdk_pixbuf_loader_close(loader.get(), &error) == FALSE) {
          // The message is copied first, since clearing the error frees it.
          std::string message = error != nullptr ? error->message : "unreadable image";
          g_clear_error(&error);
          return Error{"the image could not be read: " + message};
        }
        // The loader owns the pixbuf; the clipboard takes its own reference, so the image outlives
        // the loader.
        gtk_clipboard_set_image(clipboard(), gdk_pixbuf_loader_get_pixbuf(loader.get()));
        return Json(nullptr);
      });
}

}  // namespace norb::shell
