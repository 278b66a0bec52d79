#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The text source of a clip set, one statement a line ('#' starts a comment):
//   bones NAME...                 the bone tracks of every clip, in order
//   channels NAME...              the float channels, in order
//   clip NAME                     starts a clip, up to "end"
//     duration SECONDS            rate KEYS_PER_SECOND     keys N
//     raw | quantised             how its tracks are stored (raw by default)
//     rootbone BONE               the track whose motion is the root motion
//     translation BONE x y z...   one key (a constant) or N keys of a bone
//     rotation BONE w x y z...    scale BONE x y z...     uniformscale BONE s...
//     channel NAME v...           N values
//     rootkeys x y z...           N root positions
//     event NAME start end...     one or more spans (start = end for a point)
//   end
// A component a bone does not give is constant: translation 0, rotation
// (1, 0, 0, 0), uniform scale 1.
namespace animclip {

struct Component {
  std::vector<float> values;  // keys × width
  bool given = false;
};

struct BoneSource {
  Component translation;  // 3 a key
  Component rotation;     // 4 a key
  Component scale;        // 3 a key, or 1 with uniformScale
  bool uniformScale = true;
};

struct EventSource {
  std::string name;
  std::vector<std::array<float, 2>> spans;
};

struct ClipSource {
  std::string name;
  float duration = 0;
  float rate = 0;
  std::uint32_t keys = 0;
  bool quantised = false;
  std::int32_t rootBone = -1;
  std::vector<BoneSource> bones;           // one per bone of the set
  std::vector<std::vector<float>> channels;  // one per channel; empty for none
  std::vector<float> rootKeys;             // keys × 3, or empty
  std::vector<EventSource> events;
};

struct ClipSetSource {
  std::vector<std::string> bones;
  std::vector<std::string> channels;
  std::vector<ClipSource> clips;
};

// False with "line N: what" in error when the text breaks the format.
bool parseClipSource(const std::string& text, ClipSetSource* out, std::string* error);

}  // namespace animclip
