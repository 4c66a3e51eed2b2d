#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace norb::platform {

// Per-user folder for this program's data: the XDG data home (Linux) or the
// roaming application-data folder (Windows) joined with the identifier.
// Not created here.
std::optional<std::filesystem::path> app_data_dir(std::string_view identifier);

// Absolute path of the running program file.
std::optional<std::filesystem::path> executable_path();

// Value of an environment variable, nullopt when unset.
std::optional<std::string> env_var(const char* name);

}  // namespace norb::platform
