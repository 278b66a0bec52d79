#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>

#include "core/qo/transport/pipe.h"

namespace qo::transport {

// The stream into a file, created or truncated, readable by others. A file
// that cannot be opened drops every write.
class FilePipe final : public Pipe {
 public:
  explicit FilePipe(const char* path);
  ~FilePipe() override;

  void write(const void* data, std::size_t size) override;
  void flush() override;

  bool isOpen() const { return stream_ != nullptr; }

 private:
  std::FILE* stream_ = nullptr;
};

namespace detail {

// "<executable path>[YYYY-MM-DD+hh-mm-ss](<computer>){<user>}.qoraw" beside
// the executable, the bracket only with `timeStamp`, cut to the buffer.
void composeFileName(char* name, std::size_t size, const std::tm* timeStamp);

}  // namespace detail

}  // namespace qo::transport
