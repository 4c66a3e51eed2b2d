/*
 * Connects the UI's credential commands to a shared CredentialStore. Each handler checks its
 * arguments, calls the store and passes any error back unchanged; set and delete then emit an
 * event, so that windows learn of the change. The store does its own locking, which the handlers
 * rely on because they run on worker threads.
 */
#include "credentials/credential_commands.hpp"

#include <string>
#include <utility>

#include "app/identity.hpp"
#include "platform/paths.hpp"

namespace norb {
namespace {

constexpr const char* kCredentialsChanged = "credentials:changed";

}  // namespace

std::shared_ptr<CredentialStore> credential_store_for_this_program(CredentialStore::Logger log) {
  const auto dir = platform::app_data_dir(identity::kIdentifier);
  // Without an app data directory the fallback file goes to the temporary directory, so a path is
  // available in either case.
  const std::filesystem::path base = dir ? *dir : std::filesystem::temp_directory_path();
  // The opener is only stored here; the system store is opened on the first accepted get, set or
  // remove.
  return std::make_shared<CredentialStore>(
      [] { return platform::open_system_secret_store(identity::kIdentifier); },
      base / kCredentialFileName, std::move(log));
}

void register_credential_commands(CommandRegistry& registry,
                                  const std::shared_ptr<CredentialStore>& store,
                                  EventSink& events) {
  // Keyring calls can block on D-Bus or a user prompt, so they stay off the main thread.
  registry.add("credential_get", CommandThread::Worker,
               [store](const Json& args, const CallContext&) -> Result<Json> {
                 auto key = required_arg<std::string>(args, "key");
                 if (!key) {
                   return key.error();
                 }
                 auto value = store->get(key.value());
                 if (!value) {
                   return value.error();
                 }
                 // A missing entry is a success with JSON null, while an empty stored string stays
                 // a string.
                 return value.value() ? Json(*value.value()) : Json(nullptr);
               });
  // The handler shares ownership of the store but holds the event sink by reference, so the sink
  // must outlive the registered handlers.
  registry.add("credential_set", CommandThread::Worker,
               [store, &events](const Json& args, const CallContext&) -> Result<Json> {
                 auto key = required_arg<std::string>(args, "key");
                 if (!key) {
                   return key.error();
                 }
                 auto value = required_arg<std::string>(args, "value");
                 if (!value) {
                   return value.error();
                 }
                 if (auto done = store->set(key.value(), value.value()); !done) {
                   return done.error();
                 }
                 // Emitted only after the store reports success, so a window that reads again on
                 // this event finds the new value.
                 events.emit(kCredentialsChanged, {{"key", key.value()}});
                 return Json(nullptr);
               });
  registry.add("credential_delete", CommandThread::Worker,
               [store, &events](const Json& args, const CallContext&) -> Result<Json> {
                 auto key = required_arg<std::string>(args, "key");
                 if (!key) {
                   return key.error();
                 }
                 if (auto done = store->remove(key.value()); !done) {
                   return done.error();
                 }
                 // Also sent when the key was already absent, if the backend reports that as
                 // success, as the file backend does.
                 events.emit(kCredentialsChanged, {{"key", key.value()}});
                 return Json(nullptr);
               });
}

}  // namespace norb
