/*
 * Turns a failed shader build into log lines that point at a source position. reportShaderError
 * picks a file and a description from the failing step, then walks the driver's message line by
 * line. splitDriverLine tries to pull a line number out of each, with readNumber and trimmed doing
 * the scanning. A line whose form is not recognised is logged whole, so its text still reaches the
 * log.
 */
#include "gfx/shader/shader_log.h"

#include <cctype>
#include <sstream>

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "gfx/shader/hw_shader.h"

namespace gfx {

namespace {

// Digits at text[*at], moved past; false when there are none.
bool readNumber(const std::string& text, std::size_t* at, std::uint32_t* value) {
  std::size_t start = *at;
  std::uint64_t v = 0;
  // Stopping once v has reached 32 bits keeps the 64-bit sum from overflowing on a long run of
  // digits.
  while (*at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at])) && v < 0xFFFFFFFFu)
    v = v * 10 + static_cast<std::uint32_t>(text[(*at)++] - '0');
  *value = static_cast<std::uint32_t>(v);
  return *at > start;
}

// from must not lie past the end of text, or substr throws. The trailing whitespace removed
// includes the carriage return that getline leaves on a CRLF line.
std::string trimmed(const std::string& text, std::size_t from) {
  while (from < text.size() && (text[from] == ' ' || text[from] == ':')) ++from;
  std::size_t end = text.size();
  while (end > from && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(from, end - from);
}

}  // namespace

bool splitDriverLine(const std::string& line, std::uint32_t* bodyLine, std::string* message) {
  std::size_t at = 0;
  std::uint32_t source = 0, number = 0, column = 0;
  if (line.compare(0, 7, "ERROR: ") == 0 || line.compare(0, 9, "WARNING: ") == 0) at = line.find(' ') + 1;
  if (!readNumber(line, &at, &source) || at >= line.size()) return false;
  if (line[at] == ':') {  // 0:12(5): or 0:12:
    ++at;
    if (!readNumber(line, &at, &number)) return false;
    if (at < line.size() && line[at] == '(') {
      ++at;
      if (!readNumber(line, &at, &column) || at >= line.size() || line[at] != ')') return false;
      ++at;
    }
  } else if (line[at] == '(') {  // 0(12) :
    ++at;
    if (!readNumber(line, &at, &number) || at >= line.size() || line[at] != ')') return false;
    ++at;
  } else {
    return false;
  }
  if (at >= line.size() || (line[at] != ':' && line[at] != ' ')) return false;
  *bodyLine = number;
  *message = trimmed(line, at);
  return true;
}

void reportShaderError(const HwShaderDebugInfo* info, std::uint32_t pass, const win32::ShaderPairError& error) {
  const char* shader = info && info->name ? info->name : "";
  const char* file = nullptr;
  const char* what = "program blob";
  switch (error.step) {
    case win32::ShaderPairError::kVertex:
      file = info ? info->pathOf(kVertexStageWord) : nullptr;
      what = "vertex program";
      break;
    case win32::ShaderPairError::kPixel:
      file = info ? info->pathOf(kPixelStageWord) : nullptr;
      what = "pixel program";
      break;
    case win32::ShaderPairError::kLink:
      file = info ? info->source : nullptr;
      what = "link";
      break;
    case win32::ShaderPairError::kNoDevice:
      file = info ? info->source : nullptr;
      what = "no render device: building the programs";
      break;
    default: break;
  }
  if (!file) file = "<unnamed>";
  std::istringstream lines(error.message);
  std::string line, message;
  bool any = false;
  while (std::getline(lines, line)) {
    std::uint32_t number = 0;
    // Link messages bypass the parser, even if one starts like a location, and are logged against
    // the file as a whole.
    if (error.step == win32::ShaderPairError::kLink || !splitDriverLine(line, &number, &message)) {
      message = trimmed(line, 0);
      if (message.empty()) continue;
      vel::logSinkf(vel::MSG_ERROR, "gfx", "%s: %s: %s (shader \"%s\", pass %u)", file, what, message.c_str(), shader,
                    pass);
    } else {
      vel::logSinkf(vel::MSG_ERROR, "gfx", "%s:%u: %s (shader \"%s\", pass %u)", file, number, message.c_str(), shader,
                    pass);
    }
    any = true;
  }
  // An empty or blank driver message still leaves one line naming the step that failed.
  if (!any)
    vel::logSinkf(vel::MSG_ERROR, "gfx", "%s: %s failed (shader \"%s\", pass %u)", file, what, shader, pass);
}

}  // namespace gfx
