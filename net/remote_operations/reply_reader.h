#pragma once

#include <cstdint>

namespace remop {

class PacketReader;

// Decodes the result behind a successful reply's status byte, on the thread
// that delivers the packet. 0 when it succeeded; any other value becomes the
// call's status.
class ReplyReader {
 public:
  virtual std::uint8_t read(PacketReader& reader) = 0;

 protected:
  ~ReplyReader() = default;
};

}  // namespace remop
