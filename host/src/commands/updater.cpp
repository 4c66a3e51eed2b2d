/*
 * Vets an installer path and hands it to a detached helper. The path is made canonical first, so
 * the folder and extension tests judge the real file and not a link or a ".." detour. Each failing
 * step returns at once with its own message, and the helper is started only after they have all
 * passed.
 */
#include "commands/updater.hpp"

#include "platform/desktop.hpp"
#include "platform/path_text.hpp"

namespace norb {
namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace

// Compares text only, so both paths must already be canonical. By whole parts, /a/updates2/x is
// outside /a/updates, as "updates2" differs from "updates". Equal paths give false, because the
// child must have a part left over.
bool path_is_inside(const std::filesystem::path& child, const std::filesystem::path& folder) {
  auto child_part = child.begin();
  for (const auto& folder_part : folder) {
    if (folder_part.empty()) {
      continue;  // a trailing separator
    }
    if (child_part == child.end() || *child_part != folder_part) {
      return false;
    }
    ++child_part;
  }
  return child_part != child.end();
}

Status run_updater(const std::string& installer_path, const UpdaterContext& context) {
  auto installer = platform::canonical_path(platform::path_from_utf8(installer_path));
  if (!installer) {
    return Error{"Installer not found: " + installer.error().message};
  }
  auto app_data = context.app_data_dir();
  if (!app_data) {
    return Error{"No app data dir: " + app_data.error().message};
  }
  auto updates = platform::canonical_path(app_data.value() / "data" / "updates");
  if (!updates) {
    return Error{"No updates dir: " + updates.error().message};
  }
  if (!path_is_inside(installer.value(), updates.value())) {
    return Error{"Refused: installer is outside the updates directory"};
  }
  // Lower-casing lets SETUP.EXE match ".exe".
  if (ascii_lower(platform::path_utf8(installer.value().extension())) != kInstallerExtension) {
    return Error{std::string(kRefusedInstallerKind)};
  }
  auto program = context.current_executable();
  if (!program) {
    return Error{"No current exe: " + program.error().message};
  }
  Status started =
      platform::start_updater_helper(context.process_id, installer.value(), program.value());
  if (!started) {
    return Error{"Failed to spawn updater helper: " + started.error().message};
  }
  return Ok{};
}

}  // namespace norb
