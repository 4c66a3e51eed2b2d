/*
 * Makes a program the current user's default handler for a URL scheme by writing a desktop entry
 * and then naming it in mimeapps.list. Both files are found through the XDG base folders and
 * replaced through a temporary file and a rename.
 */
#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/desktop_entry.hpp"
#include "platform/paths.hpp"
#include "platform/url_scheme.hpp"

namespace norb::platform {
namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// default under the home folder.
Result<std::filesystem::path> xdg_base(const char* variable, const char* fallback) {
  // A relative value is ignored: XDG_DATA_HOME=data with HOME=/home/u gives /home/u/.local/share.
  if (auto value = env_var(variable); value && !value->empty() && value->front() == '/') {
    return std::filesystem::path(*value);
  }
  if (auto home = env_var("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / fallback;
  }
  return Error{std::string("neither ") + variable + " nor HOME is set"};
}

// Replaces `path` in one step so readers never see half a file.
Status replace_file(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    return Error{path.parent_path().string() + ": " + error.message()};
  }
  const auto temporary = path.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffered text, so a late write failure, such as a full disk, shows up in
    // the check below.
    file.close();
    if (!file) {
      return Error{temporary + ": cannot write"};
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return Error{path.string() + ": " + error.message()};
  }
  return Ok{};
}

}  // namespace

Status register_url_scheme(const UrlSchemeRegistration& registration) {
  auto data_home = xdg_base("XDG_DATA_HOME", ".local/share");
  if (!data_home) {
    return data_home.error();
  }
  auto config_home = xdg_base("XDG_CONFIG_HOME", ".config");
  if (!config_home) {
    return config_home.error();
  }
  const std::string desktop_id = registration.identifier + "-url-handler.desktop";
  // The entry goes first, so that mimeapps.list is not pointed at a desktop file that could not be
  // written.
  Status written = replace_file(
      data_home.value() / "applications" / desktop_id,
      desktop_entry::url_handler_entry(registration.display_name, registration.program.string(),
                                       registration.scheme));
  if (!written) {
    return written;
  }

  const auto mimeapps = config_home.value() / "mimeapps.list";
  std::string current;
  // A file that cannot be opened leaves the text empty, and the list is then built from nothing.
  if (std::ifstream file(mimeapps, std::ios::binary); file) {
    current.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  const std::string updated = desktop_entry::with_default_handler(
      current, "x-scheme-handler/" + registration.scheme, desktop_id);
  // Registering again with the same outcome leaves the user's file untouched.
  if (updated == current) {
    return Ok{};
  }
  return replace_file(mimeapps, updated);
}

}  // namespace norb::platform
