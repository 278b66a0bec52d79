/*
 * Converts between bytes and hexadecimal text for the tests: fromHex takes letters of either case
 * and ignores an odd last digit, while toHex writes capitals, so expected strings must be in
 * capitals too.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crypto::test {

inline std::vector<std::uint8_t> fromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

inline std::string toHex(const std::uint8_t* bytes, std::size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

}  // namespace crypto::test
