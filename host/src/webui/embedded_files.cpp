/*
 * Finds the embedded file for a request path by a linear search, with index.html as the answer for
 * paths that match nothing.
 */
#include "webui/embedded_files.hpp"

#include <algorithm>

namespace norb::embedded {

namespace {

const EmbeddedFile* find_exact(std::span<const EmbeddedFile> files, std::string_view path) {
  auto it = std::find_if(files.begin(), files.end(),
                         [&](const EmbeddedFile& file) { return path == file.path; });
  return it == files.end() ? nullptr : &*it;
}

}  // namespace

const EmbeddedFile* resolve(std::span<const EmbeddedFile> files, std::string_view request_path) {
  // Without a query or fragment the search yields npos, and substr then keeps the whole path.
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.empty() || path == "/") {
    path = "/index.html";
  }
  if (const EmbeddedFile* file = find_exact(files, path)) {
    return file;
  }
  // Null only if the set has no index.html either.
  return find_exact(files, "/index.html");
}

}  // namespace norb::embedded
