#pragma once

#include <cstdint>

// The import profiler: while it is on, every section handed to its import
// handler is counted and timed by section type; the report writes the totals
// to the "sbf" log channel. Main thread only.
namespace sbf2 {

// Switching on starts new totals.
void importProfilerSwitch(bool on);
bool importProfilerOn();
// One import of a section of the type, taking that many microseconds.
void importProfilerAdd(const char* typeName, std::uint64_t microseconds);
void importProfilerReport();

}  // namespace sbf2
