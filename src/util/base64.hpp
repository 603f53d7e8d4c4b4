// Standard base64 (RFC 4648 alphabet, "=" padding). The decoder is canonical: padding must
// complete the last quad, unused low bits of the last symbol must be zero, and nothing
// outside the alphabet is accepted. Its error texts reach the page inside
// save_data_url's "Failed to decode base64: {}" (tests/util/base64_test.cpp pins them).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace quorv {

std::string base64_encode(std::span<const uint8_t> bytes);

// Errors: "Invalid symbol {byte}, offset {i}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {i}.", "Invalid padding".
Result<std::vector<uint8_t>> base64_decode(std::string_view text);

// "data:{mime};base64,{base64}"
std::string data_url(std::string_view mime, std::span<const uint8_t> bytes);

}  // namespace quorv
