#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace norb::embedded {

struct EmbeddedFile {
  const char* path;  // "/index.html", "/assets/index-abc.js", ...
  const char* mime_type;
  const unsigned char* data;
  std::size_t size;
};

// Every built UI file, compiled into the program (generated at build time).
std::span<const EmbeddedFile> all_files();

// The file served for a request path: an exact match, else index.html so that
// client-side routes load the app. Query and fragment are ignored.
const EmbeddedFile* resolve(std::span<const EmbeddedFile> files, std::string_view request_path);

}  // namespace norb::embedded
