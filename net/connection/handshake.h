#pragma once

#include <cstddef>
#include <cstdint>

// The sign-in exchange of the server connection, as both ends compute it.
//   hello:  L1 (4 bytes, big-endian), C1 = RSA(originals), ticket = RSA(record)
//   record: n, identity (n bytes), SHA-512 and Whirlpool of (L1, C1, R), R
//   reply:  A (68), B (68), P = SHA-512(A, B) ^ originals[272..335]
// The key blocks are never sent: each end forms them from the reply and the
// originals.
namespace net::conx::handshake {

inline constexpr std::size_t kOriginalsSize = 336;
inline constexpr std::size_t kRandomSize = 128;
inline constexpr std::size_t kDigestSize = 64;
inline constexpr std::size_t kFieldSize = 68;
inline constexpr std::size_t kProofOffset = 272;
inline constexpr std::size_t kReplySize = 2 * kFieldSize + kDigestSize;
inline constexpr unsigned kKeyWords = kFieldSize / 4;
// The record after its identity: both digests and R.
inline constexpr std::size_t kRecordTail = 2 * kDigestSize + kRandomSize;

// Fills from the kernel's secure source; false when it fails.
bool fillRandom(void* out, std::size_t size);
// Zeroes in a way the compiler keeps.
void wipe(void* data, std::size_t size);

// SHA-512 and Whirlpool of (L1 big-endian, C1, R).
void digestTicketFields(const std::uint8_t* c1, std::uint32_t l1, const std::uint8_t* r, std::uint8_t* sha,
                        std::uint8_t* whirlpool);
// P of a reply for A and B.
void makeProof(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* originals, std::uint8_t* proof);
bool proofMatches(const std::uint8_t* reply, const std::uint8_t* originals);
// The client's blocks: it receives with A's and sends with B's; a server
// swaps them.
void makeKeyBlocks(const std::uint8_t* reply, const std::uint8_t* originals, std::uint32_t* receive,
                   std::uint32_t* send);

}  // namespace net::conx::handshake
