#pragma once

#include <nlohmann/json.hpp>

namespace norb {
using Json = nlohmann::json;
}  // namespace norb
