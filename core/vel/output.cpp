/*
 * Turns message pieces into one text and hands it to the virtual Write. Message opens the output's
 * stream, the << operators append to it, and end sends the text; Print instead joins its parts in
 * a local buffer and sends them at once. The stream is open only while target_ is set, and pieces
 * given to a closed stream are ignored. LogOutput passes what it receives to the log sink with its
 * channel name.
 */
#include "core/vel/output.h"

#include <cstdio>
#include <cstring>

#include "core/vel/concat.h"
#include "core/log/log_sink.h"

namespace vel {

void OUTPUT::MessageStream::append(const char* piece) {
  std::size_t n = std::strlen(piece);
  // The 1 is for the terminator: at length 4090 a piece of 5 characters fits and one of 6 does
  // not. A shorter piece after a dropped one can still get in.
  if (length_ + n + 1 > kMessageCapacity) return;  // dropped whole
  std::memcpy(text_ + length_, piece, n + 1);
  length_ += static_cast<std::uint32_t>(n);
}

OUTPUT::MessageStream& OUTPUT::MessageStream::operator<<(const char* text) {
  if (target_) append(text ? text : "NULL");
  return *this;
}

OUTPUT::MessageStream& OUTPUT::MessageStream::operator<<(bool value) {
  if (target_) append(value ? "true" : "false");
  return *this;
}

OUTPUT::MessageStream& OUTPUT::MessageStream::signedValue(long value) {
  if (!target_) return *this;
  char t[32];
  // Hex holds for one integer only: 255 prints as 0x000000FF and the next number is decimal again.
  // Texts, bools and reals in between leave the request standing.
  if (hex_ == 1) {
    // The cast shows a negative value as its bit pattern, so -1 prints as many F digits as long
    // has room for.
    std::snprintf(t, sizeof t, "0x%08lX", static_cast<unsigned long>(value));
    hex_ = 0;
  } else {
    std::snprintf(t, sizeof t, "%li", value);
  }
  append(t);
  return *this;
}

OUTPUT::MessageStream& OUTPUT::MessageStream::unsignedValue(unsigned long value) {
  if (!target_) return *this;
  char t[32];
  if (hex_ == 1) {
    std::snprintf(t, sizeof t, "0x%08lX", value);
    hex_ = 0;
  } else {
    std::snprintf(t, sizeof t, "%lu", value);
  }
  append(t);
  return *this;
}

OUTPUT::MessageStream& OUTPUT::MessageStream::real(double value) {
  if (!target_) return *this;
  char t[64];
  std::snprintf(t, sizeof t, "%.3f", value);
  append(t);
  return *this;
}

OUTPUT::MessageStream& OUTPUT::MessageStream::operator<<(long double value) {
  if (!target_) return *this;
  char t[64];
  std::snprintf(t, sizeof t, "%.3Lf", value);
  append(t);
  return *this;
}

OUTPUT::MessageStream& OUTPUT::MessageStream::operator<<(const void* pointer) {
  if (!target_) return *this;
  char t[32];
  std::snprintf(t, sizeof t, "%p", pointer);
  append(t);
  return *this;
}

OUTPUT::MessageStream& OUTPUT::MessageStream::operator<<(Manipulator m) {
  if (!target_) return *this;
  if (m == hex) {
    hex_ = 1;
    return *this;
  }
  hex_ = 0;
  // The stream is closed before Write is called, so pieces added after end have no effect until
  // the next Message. The finished text stays readable through text().
  OUTPUT* target = target_;
  target_ = nullptr;
  target->Write(level_, text_);
  return *this;
}

OUTPUT::MessageStream& OUTPUT::Message(std::uint32_t level) {
  // There is one stream for each output, so a message begun before the last one was ended discards
  // it.
  stream_.target_ = this;
  stream_.level_ = level;
  stream_.hex_ = 0;
  stream_.length_ = 0;
  stream_.text_[0] = '\0';
  return stream_;
}

void OUTPUT::Print(std::uint32_t level, const char* t1, const char* t2, const char* t3, const char* t4,
                   const char* t5, const char* t6, const char* t7) {
  char message[kMessageCapacity];
  Write(level, concatStrings(message, kMessageCapacity - 1, t1, t2, t3, t4, t5, t6, t7));
}

void OUTPUT::Print(std::uint32_t level, const char* t1, int i1, const char* t2, const char* t3) {
  char message[kMessageCapacity];
  Write(level, concatStrings(message, kMessageCapacity - 1, t1, i1, t2, t3));
}

void OUTPUT::Print(std::uint32_t level, const char* t1, int i1, const char* t2, int i2, const char* t3) {
  char message[kMessageCapacity];
  Write(level, concatStrings(message, kMessageCapacity - 1, t1, i1, t2, i2, t3));
}

void OUTPUT::Print(std::uint32_t level, const char* t1, float f1, const char* t2, const char* t3) {
  char message[kMessageCapacity];
  Write(level, concatStrings(message, kMessageCapacity - 1, t1, f1, t2, t3));
}

void OUTPUT::Print(std::uint32_t level, const char* t1, int i1, const char* t2, int i2, const char* t3, int i3,
                   const char* t4) {
  // The last three parts are joined into one text first.
  char tail[kMessageCapacity];
  char number[16];
  std::snprintf(number, sizeof number, "%d", i3);
  // The tail then counts as a single part: if it does not fit after i2, t3, the number and t4 are
  // all left out together.
  concatStrings(tail, kMessageCapacity - 1, t3, number, t4);
  Print(level, t1, i1, t2, i2, tail);
}

void LogOutput::Write(std::uint32_t level, const char* text) { logSink(level, channel_, text); }

LogOutput& kernelLog() {
  static LogOutput log("ZizuDoz:Kernel");
  return log;
}

LogOutput& splineLog() {
  static LogOutput log("R3D:Spl");
  return log;
}

}  // namespace vel
