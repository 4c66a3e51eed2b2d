#pragma once

#include <memory>

#include "bridge/command_registry.hpp"
#include "bridge/event_sink.hpp"
#include "credentials/credential_store.hpp"

namespace norb {

// The store for this program: the system store under the app identifier, else
// credentials.json in the app data directory; `log` receives the one-time
// notice when the file is used.
std::shared_ptr<CredentialStore> credential_store_for_this_program(CredentialStore::Logger log);

// Registers credential_get {key} -> string|null, credential_set {key, value}
// and credential_delete {key}; only the two token keys are accepted. Each
// successful change is announced to every window as `credentials:changed`
// with the key alone, so windows holding the old token read it again.
void register_credential_commands(CommandRegistry& registry,
                                  const std::shared_ptr<CredentialStore>& store, EventSink& events);

}  // namespace norb
