#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_output {

// Collects what the process writes to one of its standard streams while it
// lives. (GoogleTest's own capture asks for a zero-byte new[] when nothing was
// written, which the engine's global new refuses.)
class StreamCapture {
 public:
  StreamCapture(std::FILE* stream, int fd) : stream_(stream), fd_(fd) {
    std::fflush(stream_);
    file_ = std::tmpfile();
    saved_ = dup(fd_);
    if (file_) dup2(fileno(file_), fd_);
  }
  ~StreamCapture() { finish(); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  std::string finish() {
    if (saved_ < 0) return text_;
    std::fflush(stream_);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    if (!file_) return text_;
    std::rewind(file_);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text_.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
  }

 private:
  std::FILE* stream_;
  int fd_;
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  std::string text_;
};

// Standard output: what the tracers print there.
struct StdoutCapture : StreamCapture {
  StdoutCapture() : StreamCapture(stdout, STDOUT_FILENO) {}
};

// Standard error: where the log sink writes while no tracer is registered.
struct StderrCapture : StreamCapture {
  StderrCapture() : StreamCapture(stderr, STDERR_FILENO) {}
};

}  // namespace testing_output
