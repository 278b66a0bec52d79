#pragma once

// The occlusion importers' checks: a failed one stops its step, which then
// fails quietly for players; the expression and the reason go to the log at
// debug level, with the place of the check, for developers.
namespace game::occlusion2 {

// Always false.
bool checkFailed(const char* module, const char* expression, const char* message, const char* file, int line);

}  // namespace game::occlusion2

#define OCCLUSION_CHECK(module, condition, message) \
  ((condition) || ::game::occlusion2::checkFailed(module, #condition, message, __FILE__, __LINE__))
