#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "core/json.hpp"

namespace norb {

// Host events go to every window unless sent to one. Safe to call from any thread: the shell
// delivers them on the main thread in the order they were emitted.
class EventSink {
 public:
  EventSink() = default;
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;
  EventSink(EventSink&&) = delete;
  EventSink& operator=(EventSink&&) = delete;
  virtual ~EventSink() = default;

  virtual void emit(const std::string& event, const Json& payload) = 0;

  // An event whose payload is `fields` plus `data`: the bytes, which the page
  // receives as a Uint8Array. Shells override this with a transport faster than
  // JSON; this fallback sends the bytes as an array of numbers.
  virtual void emit_bytes(const std::string& event, Json fields,
                          std::span<const std::uint8_t> bytes) {
    fields["data"] = Json::array();
    for (std::uint8_t byte : bytes) {
      fields["data"].push_back(byte);
    }
    emit(event, fields);
  }

  // The same events for one window only, named by its label. A sink that
  // knows no windows sends them to all.
  virtual void emit_to(const std::string& window, const std::string& event, const Json& payload) {
    (void)window;
    emit(event, payload);
  }
  virtual void emit_bytes_to(const std::string& window, const std::string& event, Json fields,
                             std::span<const std::uint8_t> bytes) {
    (void)window;
    emit_bytes(event, std::move(fields), bytes);
  }
};

}  // namespace norb
