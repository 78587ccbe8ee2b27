#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvin {

// SHA-256 (FIPS 180-4) of a byte string, and its 64 lower-case hex digits.
std::array<uint8_t, 32> Sha256(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);

}  // namespace korvin
