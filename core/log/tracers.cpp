/*
 * Implements log tracers that write to standard error, standard output or a file. The dispatcher
 * calls trace once per line of a message with its list lock held, so traces from different threads
 * do not overlap. The file tracer opens its file on registration, gathers lines through append and
 * sends them on through flush and writeOut.
 */
#include "core/log/tracers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/mem/allocation.h"
#include "core/sys/format.h"

namespace vel {

namespace {

void* allocBlock(std::size_t n) {
  return mem::allocateArray(n, mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16);
}

// The global delete parks the block in the scope, and releaseTo then returns it to the system pool
// under this code's address.
void freeBlock(void* p) {
  if (!p) return;
  mem::DeleteCaptureScope scope;
  ::operator delete[](p);
  scope.releaseTo(mem::ownCodeAddress(), mem::systemDefaultPool());
}

}  // namespace

void LogTracerDebugger::trace(const LogRecord& r) {
  char line[1024];
  // A negative result is taken as an overfull line, whose last four bytes become two dots, a line
  // end and the terminator.
  if (sys::formatString(line, sizeof line, "%s: %s> %s\n", logLevelPaddedName(r.level), r.channel,
                        r.currentLine) < 0)
    std::memcpy(line + sizeof line - 4, "..\n", 4);
  std::fputs(line, stderr);
}

LogTracerPrintf::LogTracerPrintf(bool registerNow) : registered_(registerNow) {
  if (registered_) registerLogTracer(this);
}

LogTracerPrintf::~LogTracerPrintf() {
  if (registered_) unregisterLogTracer(this);
}

LogTracerSimpleCout::LogTracerSimpleCout(bool verbose) : verbose_(verbose) {
  if (verbose_) std::fputs(">>> LOG_TRACER_SIMPLE_COUT created >>>\n", stdout);
}

LogTracerSimpleCout::~LogTracerSimpleCout() {
  if (verbose_) std::fputs("<<< LOG_TRACER_SIMPLE_COUT destroyed <<<\n", stdout);
}

void LogTracerSimpleCout::onRegistered() {
  if (verbose_) std::fputs(">>> LOG_TRACER_SIMPLE_COUT registred >>>\n", stdout);
}

void LogTracerSimpleCout::onUnregistered() {
  if (verbose_) std::fputs("<<< LOG_TRACER_SIMPLE_COUT unregistered <<<\n", stdout);
}

void LogTracerSimpleCout::trace(const LogRecord& r) {
  std::printf("%u [%s]: <%s>: ", r.time, r.channel, logLevelPlainName(r.level));
  // The dispatcher has already replaced a null file by "None", so a message from logSink prints
  // "None(0): ".
  if (r.file) std::printf("%s(%d): ", r.file, r.line);
  std::printf("%s\n", r.currentLine);
}

void LogTracerSimpleCout::onNestedMessage() {
  std::fputs("LOG_TRACER_SIMPLE_COUT::warning: second log message received while tracing\n", stdout);
}

LogTracerFile::LogTracerFile(const char* fileName, std::uint32_t capacity) : capacity_(capacity) {
  buffer_ = static_cast<char*>(allocBlock(bufferSize()));
  std::size_t n = std::strlen(fileName) + 1;
  name_ = static_cast<char*>(allocBlock(n));
  if (name_) std::memcpy(name_, fileName, n);
  ready_ = buffer_ && name_;
}

LogTracerFile::~LogTracerFile() {
  flush();
  if (fd_ >= 0) close(fd_);
  freeBlock(name_);
  freeBlock(buffer_);
}

void LogTracerFile::onRegistered() {
  if (fd_ >= 0 || !name_) return;
  // Registering again after an unregister reopens the file and empties it.
  fd_ = open(name_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) healthy_ = false;
}

void LogTracerFile::onUnregistered() {
  flush();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void LogTracerFile::writeOut(const char* text, std::size_t n) {
  if (fd_ < 0) return;
  while (n > 0) {
    ssize_t w = write(fd_, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      healthy_ = false;
      return;
    }
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

void LogTracerFile::flush() {
  if (length_ && buffer_) writeOut(buffer_, length_);
  length_ = 0;
}

void LogTracerFile::append(const char* text, std::size_t n) {
  if (!buffer_) return;
  // The buffer is never filled to its last byte: with 4096 bytes and 4000 held, 96 more flush
  // first and then start at 0.
  if (length_ + n >= bufferSize()) flush();
  // Longer text bypasses the buffer; the flush above keeps it in order.
  if (n >= bufferSize()) {
    writeOut(text, n);
    return;
  }
  std::memcpy(buffer_ + length_, text, n);
  length_ += static_cast<std::uint32_t>(n);
}

void LogTracerFile::trace(const LogRecord& r) {
  if (!ready_) return;
  char head[512];
  sys::formatString(head, sizeof head, "#%u:%u\t%10s\t%s\t%s:%i\t", r.sequence, r.time, logLevelPlainName(r.level),
                    r.channel, r.file, r.line);
  append(head, std::strlen(head));
  append(r.currentLine, std::strlen(r.currentLine));
  append("\r\n", 2);
  // A fatal line is written at once, in case the process ends next.
  if (capacity_ == 0 || r.level == 0) flush();
}

}  // namespace vel
