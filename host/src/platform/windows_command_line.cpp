/*
 * Builds the argument lists, command lines and PowerShell text for Windows programs as plain
 * strings, and starts nothing itself. The lists hold raw, unquoted words; command_line is the step
 * that quotes and joins them, so a word quoted beforehand would be quoted twice. The Explorer line
 * and the updater script carry quoting rules of their own and are assembled by hand.
 */
#include "platform/windows_command_line.hpp"

namespace norb::platform::windows_cmd {

std::string system_folder(const std::optional<std::string>& system_root) {
  if (!system_root) {
    return "C:\\Windows\\System32";
  }
  return *system_root + "\\System32";
}

std::string quote_argument(std::string_view argument) {
  // An empty argument needs quotes or it would vanish from the line. Backslashes alone do not call
  // for them: `C:\dir\` is returned unchanged, since no closing quote follows it.
  const bool needs_quotes =
      argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
  if (!needs_quotes) {
    return std::string(argument);
  }
  std::string out = "\"";
  std::size_t backslashes = 0;
  // Backslashes are counted first and written later, because their meaning depends on what
  // follows. For `a\"b` the count is 1 at the quote, so three backslashes and the quote are
  // written, giving `"a\\\"b"`.
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled, and the quote escaped.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled so it stays a quote.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string command_line(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& argument : argv) {
    // `out` is empty only before the first word: even an empty argument adds two quotes.
    if (!out.empty()) {
      out.push_back(' ');
    }
    out += quote_argument(argument);
  }
  return out;
}

std::vector<std::string> netstat_argv(const std::string& system_folder) {
  return {system_folder + "\\netstat.exe", "-ano", "-p", "TCP"};
}

std::vector<std::string> tasklist_argv(const std::string& system_folder, std::uint32_t pid) {
  return {system_folder + "\\tasklist.exe",
          "/FI",
          "PID eq " + std::to_string(pid),
          "/FO",
          "CSV",
          "/NH"};
}

std::vector<std::string> taskkill_argv(const std::string& taskkill, std::uint32_t pid) {
  return {taskkill, "/T", "/F", "/PID", std::to_string(pid)};
}

std::vector<std::string> system_handler_argv(const std::string& cmd, std::string_view target) {
  // command_line turns the empty word into `""`. Without it, `start` would take a quoted target
  // for the title.
  return {cmd, "/C", "start", "", std::string(target)};
}

std::string reveal_command_line(const std::string& explorer, std::string_view path) {
  std::string windows_path(path);
  for (char& c : windows_path) {
    if (c == '/') {
      c = '\\';
    }
  }
  return quote_argument(explorer) + " /select,\"" + windows_path + "\"";
}

namespace {

// The UTF-8 length of a curly single quote (U+2018 to U+201B) starting `text`, else 0.
std::size_t curly_quote_length(std::string_view text) {
  if (text.size() < 3) {
    return 0;
  }
  // Plain char may be signed, and 0xE2 would then compare as a negative number.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  return byte(0) == 0xE2 && byte(1) == 0x80 && byte(2) >= 0x98 && byte(2) <= 0x9B ? 3 : 0;
}

}  // namespace

std::string powershell_single_quoted(std::string_view text) {
  // PowerShell ends a single-quoted string at any of these quotes; each is escaped by
  // writing it twice.
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    // A curly quote is copied as its whole three bytes, so the UTF-8 stays intact; `it's` becomes
    // `it''s`.
    std::size_t quote = text[i] == '\'' ? 1 : curly_quote_length(text.substr(i));
    if (quote > 0) {
      out.append(text.substr(i, quote));
      out.append(text.substr(i, quote));
      i += quote;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

std::string updater_script(std::uint32_t pid, std::string_view installer,
                           std::string_view program) {
  // The wait ignores errors because the process may already be gone, and -Wait holds the restart
  // back until the installer has ended.
  return "Wait-Process -Id " + std::to_string(pid) +
         " -ErrorAction SilentlyContinue; Start-Sleep -Milliseconds 800; Start-Process -FilePath "
         "'" +
         powershell_single_quoted(installer) +
         "' -ArgumentList '/P' -Wait; Start-Process -FilePath '" +
         powershell_single_quoted(program) + "'";
}

std::string powershell_path(const std::optional<std::string>& system_root) {
  if (!system_root) {
    // A bare name leaves finding the program to the search at process start.
    return "powershell.exe";
  }
  return *system_root + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
}

std::vector<std::string> updater_argv(const std::optional<std::string>& system_root,
                                      const std::string& script) {
  return {powershell_path(system_root), "-NoProfile", "-WindowStyle", "Hidden", "-Command", script};
}

}  // namespace norb::platform::windows_cmd
