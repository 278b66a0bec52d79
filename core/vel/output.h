/*
 * Declares a base class that takes text messages with a level, and a log channel derived from it.
 * Callers either chain pieces on the stream that Message returns and finish with end, or pass all
 * parts to Print. Both ways lead to Write, the one method a derived class has to supply.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/log/log_level.h"

namespace vel {

// Receiver of levelled text messages with a built-in message builder.
class OUTPUT {
 public:
  // Counts the terminator. Each output object carries a buffer of this size in its stream, and
  // Print puts one on the stack.
  static constexpr std::size_t kMessageCapacity = 4096;

  // Builds one message piece by piece; `end` writes it to the output.
  class MessageStream {
   public:
    enum Manipulator { end = 0, hex = 1 };

    MessageStream& operator<<(const char* text);
    MessageStream& operator<<(bool value);
    // Each integer type has its own overload because an int converts equally well to bool, long or
    // double, and the call would be ambiguous.
    MessageStream& operator<<(short value) { return signedValue(value); }
    MessageStream& operator<<(unsigned short value) { return unsignedValue(value); }
    MessageStream& operator<<(int value) { return signedValue(value); }
    MessageStream& operator<<(unsigned value) { return unsignedValue(value); }
    MessageStream& operator<<(long value) { return signedValue(value); }
    MessageStream& operator<<(unsigned long value) { return unsignedValue(value); }
    MessageStream& operator<<(float value) { return real(value); }
    MessageStream& operator<<(double value) { return real(value); }
    MessageStream& operator<<(long double value);
    // Without this overload a pointer to anything but char would convert to bool and print as
    // true.
    MessageStream& operator<<(const void* pointer);
    MessageStream& operator<<(Manipulator m);

    const char* text() const { return text_; }

   private:
    friend class OUTPUT;
    MessageStream& signedValue(long value);
    MessageStream& unsignedValue(unsigned long value);
    MessageStream& real(double value);
    void append(const char* piece);

    // Null while no message is open; Message sets it and end clears it.
    OUTPUT* target_ = nullptr;
    std::uint32_t hex_ = 0;
    std::uint32_t level_ = MSG_LOG_MAX;
    char text_[kMessageCapacity] = {};
    // Length without the terminator, so text_[length_] is 0 and the next piece overwrites it.
    std::uint32_t length_ = 0;
  };

  OUTPUT() = default;
  OUTPUT(const OUTPUT&) = delete;
  OUTPUT& operator=(const OUTPUT&) = delete;
  virtual ~OUTPUT() = default;

  // The text lies in a buffer that is reused or goes out of scope afterwards, so an implementation
  // that keeps it must copy it.
  virtual void Write(std::uint32_t level, const char* text) = 0;

  MessageStream& Message(std::uint32_t level);

  void Print(std::uint32_t level, const char* t1, const char* t2 = nullptr, const char* t3 = nullptr,
             const char* t4 = nullptr, const char* t5 = nullptr, const char* t6 = nullptr,
             const char* t7 = nullptr);
  void Print(std::uint32_t level, const char* t1, int i1, const char* t2, const char* t3);
  void Print(std::uint32_t level, const char* t1, int i1, const char* t2, int i2, const char* t3);
  void Print(std::uint32_t level, const char* t1, float f1, const char* t2, const char* t3);
  void Print(std::uint32_t level, const char* t1, int i1, const char* t2, int i2, const char* t3, int i3,
             const char* t4);

 private:
  MessageStream stream_;
};

// A named log channel: its messages go to the log sink under the channel's name.
class LogOutput : public OUTPUT {
 public:
  explicit LogOutput(const char* channel) : channel_(channel) {}
  void Write(std::uint32_t level, const char* text) override;
  const char* channel() const { return channel_; }

 private:
  // Only the pointer is kept, so the name must live as long as the output; a string literal does.
  const char* channel_;
};

LogOutput& kernelLog();  // "ZizuDoz:Kernel"
LogOutput& splineLog();  // "R3D:Spl"

}  // namespace vel
