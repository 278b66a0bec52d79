/*
 * Sends the stream to a file through stdio, and composes a file name from the executable's path,
 * an optional time, the computer and the user. Only the constructor opens the file. If that fails,
 * stream_ stays null, which write, flush and the destructor each test.
 */
#include "core/qo/transport/file_pipe.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "core/crt/log_message.h"
#include "core/sys/identity.h"

namespace qo::transport {

FilePipe::FilePipe(const char* path) {
  int fd = open(path, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) {
    stream_ = fdopen(fd, "wb");
    // A failed fdopen leaves the descriptor with the caller.
    if (!stream_) ::close(fd);
  }
  if (!stream_) crt::detail::logMessage("qo.transport.file: cannot open %s, profiling stream dropped\n", path);
}

FilePipe::~FilePipe() {
  if (stream_) std::fclose(stream_);
}

void FilePipe::write(const void* data, std::size_t size) {
  if (stream_) std::fwrite(data, 1, size, stream_);
}

void FilePipe::flush() {
  if (stream_) std::fflush(stream_);
}

void detail::composeFileName(char* name, std::size_t size, const std::tm* t) {
  char executable[PATH_MAX];
  // readlink adds no terminator, hence the byte kept back for it.
  ssize_t n = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (n <= 0) n = snprintf(executable, sizeof executable, "unknownexe");
  executable[n] = '\0';
  char stamp[64] = "";
  // tm counts years from 1900 and months from 0.
  if (t)
    std::snprintf(stamp, sizeof stamp, "[%04u-%02u-%02u+%02u-%02u-%02u]", static_cast<unsigned>(t->tm_year + 1900),
                  static_cast<unsigned>(t->tm_mon + 1), static_cast<unsigned>(t->tm_mday),
                  static_cast<unsigned>(t->tm_hour), static_cast<unsigned>(t->tm_min),
                  static_cast<unsigned>(t->tm_sec));
  std::snprintf(name, size, "%s%s(%s){%s}.qoraw", executable, stamp, sys::getComputerName(), sys::getUserName());
}

}  // namespace qo::transport
