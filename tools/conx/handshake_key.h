#pragma once

namespace platform::crypto {
class RsaPrivateKey;
}

namespace conxtool {

// Writes the game's server key file: the modulus big-endian, then the public
// exponent big-endian, zero-padded to the modulus's size. False when the key
// does not fit the game's 4096 bytes or the file cannot be written.
bool writeHandshakeKey(const platform::crypto::RsaPrivateKey& key, const char* path);

}  // namespace conxtool
