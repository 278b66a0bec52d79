#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/crash/exception_filter.h"

namespace sys {

inline constexpr std::size_t kMaxStackFrames = 1024;
inline constexpr std::size_t kReportCapacity = 6144;

struct StackFrames {
  std::uint32_t count;
  std::uintptr_t address[kMaxStackFrames];  // most recent call first
};

// Fills the frames from the registers of a thread context (a ucontext_t).
void walkStack(StackFrames* frames, const void* context);
// The same, from the point of the call.
void walkCurrentStack(StackFrames* frames);
// One line a frame; the characters of the whole lines written, 0 on failure.
std::size_t framesToText(const StackFrames* frames, char* text, std::size_t capacity);
bool initSymbolEngine();
// An address as `addr2line -e` of its module takes it.
std::uintptr_t relativeAddress(std::uintptr_t address);

void describeException(char* text, std::size_t capacity, const ExceptionPointers* pointers);
void buildExceptionReport(char* text, std::size_t capacity, const ExceptionPointers* pointers);

// The script call stack for reports; returns its length, 0 when there is none.
using ScriptStackDumper = std::size_t (*)(char* text, std::size_t capacity);
void setScriptStackDumper(ScriptStackDumper dumper);

}  // namespace sys
