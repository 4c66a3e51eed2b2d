#pragma once

#include <string>

#include "core/json.hpp"

namespace norb {

// Host events go to every window. Safe to call from any thread: the shell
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
};

}  // namespace norb
