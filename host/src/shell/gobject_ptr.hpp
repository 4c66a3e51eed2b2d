/*
 * Deleters that let std::unique_ptr release GLib resources: one drops a single object reference
 * and accepts null, the other passes its pointer to g_free.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace norb::shell {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) {
      g_object_unref(object);
    }
  }
};

// Owns one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace norb::shell
