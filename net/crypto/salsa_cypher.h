#pragma once

#include <cstdint>

#include "net/crypto/cypher.h"

namespace crypto {

// Salsa20/20 with a 256-bit key and a 64-bit nonce. The keystream runs on
// from run to run: consecutive runs encipher one continuous stream, with no
// realignment to a block at run ends. Enciphering and deciphering are alike.
class SalsaCypher : public Cypher {
 public:
  // Bytes 0..31 the key, 32..39 the nonce.
  static constexpr unsigned kKeyMaterialSize = 40;
  static constexpr unsigned kBlockSize = 64;

  explicit SalsaCypher(const std::uint8_t (&keyMaterial)[kKeyMaterialSize]);

  void begin(void* output, unsigned capacity) override;
  void update(const void* data, unsigned length) override;
  unsigned end() override;

 private:
  void encipher(const std::uint8_t* in, unsigned length);
  void nextKeyBlock();

  std::uint8_t* output = nullptr;
  std::uint8_t* outputStart = nullptr;
  std::uint8_t* outputEnd = nullptr;
  std::uint8_t pending[kBlockSize];
  std::uint32_t pendingCount = 0;
  std::uint32_t keyPosition = 0;
  std::uint8_t keyBlock[kBlockSize];
  std::uint32_t state[16];
};

}  // namespace crypto
