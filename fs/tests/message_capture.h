/*
 * Keeps output messages in memory so that a test can compare their levels and order.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/vel/output.h"

// The messages an output received, each as "level text".
class MessageCapture : public vel::OUTPUT {
 public:
  void Write(std::uint32_t level, const char* text) override {
    messages.push_back(std::to_string(level) + " " + text);
  }
  // Two messages give "1 a | 2 b"; none give an empty string.
  std::string joined() const {
    std::string all;
    for (const std::string& m : messages) all += (all.empty() ? "" : " | ") + m;
    return all;
  }
  std::vector<std::string> messages;
};
