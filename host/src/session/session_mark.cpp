/*
 * Tells whether the previous run ended in an orderly way by keeping a file that a start writes and
 * an end removes. Each start writes its own session name into the file, and an end compares that
 * name before deleting, so a late end leaves a newer mark in place. File trouble at a start is
 * only logged, while at an end it is returned to the caller. The two registered commands let the
 * page drive both steps.
 */
#include "session/session_mark.hpp"

#include <chrono>
#include <iostream>
#include <system_error>
#include <utility>

#include "app/identity.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/secret_store.hpp"

namespace norb {

namespace {

// Whitespace a text editor or a copy may have added around the name.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  // A first non-blank character exists here, so the search for the last one cannot fail.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

SessionMark::SessionMark(std::optional<std::filesystem::path> file, std::string run_id, Logger log)
    : file_(std::move(file)), run_id_(std::move(run_id)), log_(std::move(log)) {}

SessionMark::Start SessionMark::begin() {
  Start start;
  // With the run id `412-9000`, the first start is `412-9000.1` and the next `412-9000.2`.
  start.session = run_id_ + "." + std::to_string(++starts_);
  if (!file_) {
    return start;
  }
  // The read has to come before the write below, or each start would find its own mark. For the
  // same reason a second begin() reports a clean end only if end() removed the first mark.
  auto left = platform::read_private_file(*file_);
  if (!left) {
    // Reporting it would repeat at every start for as long as the file stays unreadable.
    log_("[session] cannot read the mark, taking the last run as ended: " + left.error().message);
  } else {
    // Whatever it holds, even nothing (a crash can leave a file empty): a run began and
    // never ended.
    start.previous_unclean = left.value().has_value();
  }
  // The mark is written even when the old one could not be read. The added newline is one reason
  // end() trims what it reads.
  if (auto written = platform::write_private_file(*file_, start.session + "\n"); !written) {
    log_("[session] cannot write the mark: " + written.error().message);
  }
  return start;
}

Status SessionMark::end(const std::optional<std::string>& session) {
  if (!file_) {
    return Ok{};
  }
  auto left = platform::read_private_file(*file_);
  if (!left) {
    return left.error();
  }
  // No mark counts as success, so ending twice does no harm.
  if (!left.value()) {
    return Ok{};
  }
  const std::string_view held = trimmed(*left.value());
  // The dot keeps run `12-5` from claiming the mark `12-57.1`.
  const bool ours = session ? held == *session : held.starts_with(run_id_ + ".");
  if (!ours) {
    return Ok{};
  }
  std::error_code error;
  // This overload reports through `error` instead of throwing, and a file that has vanished
  // meanwhile is not an error.
  std::filesystem::remove(*file_, error);
  if (error) {
    return Error{"cannot remove " + file_->string() + ": " + error.message()};
  }
  return Ok{};
}

SessionMark session_mark_for_this_program() {
  auto dir = platform::app_data_dir(identity::kIdentifier);
  std::optional<std::filesystem::path> file;
  // Without a data folder, starts still get session names but report a clean previous run.
  if (dir) {
    file = *dir / kSessionMarkFileName;
  }
  // Unique to this run: the process id alone comes back after a restart.
  const auto started = std::chrono::system_clock::now().time_since_epoch();
  std::string run_id =
      std::to_string(platform::current_process_id()) + "-" +
      std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(started).count());
  return {std::move(file), std::move(run_id),
          [](std::string_view line) { std::cerr << line << "\n"; }};
}

// The handlers hold `mark` by reference, so it must outlive the registered commands.
void register_session_commands(CommandRegistry& registry, SessionMark& mark) {
  registry.add("session_begin", CommandThread::Main,
               [&mark](const Json&, const CallContext&) -> Result<Json> {
                 const SessionMark::Start start = mark.begin();
                 return Json{{"unclean", start.previous_unclean}, {"session", start.session}};
               });
  registry.add("session_end", CommandThread::Main,
               [&mark](const Json& args, const CallContext&) -> Result<Json> {
                 auto session = optional_arg<std::string>(args, "session");
                 if (!session) {
                   // A malformed argument is reported before the file is touched.
                   return session.error();
                 }
                 if (auto ended = mark.end(session.value()); !ended) {
                   return ended.error();
                 }
                 return Json(nullptr);
               });
}

}  // namespace norb
