#pragma once

#include <cstddef>

namespace qo::transport {

// Where the profiling stream goes. The transport keeps pipes in static
// storage and ends them by running the destructor alone.
class Pipe {
 public:
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  virtual void write(const void* data, std::size_t size) = 0;
  virtual void flush() = 0;
  virtual ~Pipe() = default;

 protected:
  Pipe() = default;
};

}  // namespace qo::transport
