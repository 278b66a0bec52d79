#pragma once

namespace crypto {

// A stream transform writing into the caller's buffer. The capacity given to
// begin is recorded only: the caller makes the buffer hold the whole run.
class Cypher {
 public:
  virtual ~Cypher() = default;
  // Starts a run at the start of `output`; input pending from an earlier run is dropped.
  virtual void begin(void* output, unsigned capacity) = 0;
  virtual void update(const void* data, unsigned length) = 0;
  // Processes what is pending; bytes written since begin.
  virtual unsigned end() = 0;
};

}  // namespace crypto
