#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/curve_point.h"

// The sound designer's description of a project and its bank, one record a
// line, read through the preprocessing text reader ("#include" and "#define"
// work; "//" starts a comment):
//
//   parameter <name> <value> <min> <max>
//   curve <name> db|linear <x> <y> <shape> [<x> <y> <shape>]...
//   attenuation <name> <curve>
//   event <name>
//   action <event> play|stop|pause|resume <node> [scope=target|all|others] [allemitters] [delay=<ms>]
//          [fade=<offset>,<min>,<max>]
//   action <event> volume|pitch <node> value=<offset>,<min>,<max> [absolute] [delay=<ms>]
//   group <name> <node options>
//   simple <name> <sound id> <node options> [loop=<count>] [3d] [attenuation=<name>] [extra=<n>]
//   shuffle|standard <name> <item>[,<item>]... <node options> [norepeat=<n>] [repeat=<n>]
//   loop|pingpong <name> <item>[,<item>]... <node options> [repeat=<n>]
//   blend <name> <node options>
//   control <node> volume|pitch <parameter> <curve> [id=<n>]
//   tone <name> sine|square|saw|triangle|noise <hz> <seconds> <attack> <release>
//   sound <id> <name> memory|stream tone:<tone> | <file.wav> | <file.ogg>
//
// Nodes (groups and the playable kinds) share one set of names. Their
// options are [parent=<node>] [max=<instances>] [volume=<offset>,<min>,<max>]
// [pitch=<offset>,<min>,<max>]. A group only lends its modifiers to its
// children; a simple node plays a sound (loop -1 for ever); the random
// players (shuffle: passes through all items; standard: free choices) and the
// sequences (loop: round; pingpong: back and forth) play their items, which
// are playable nodes, one after another, repeat more after the first (-1
// without end), and keep the last norepeat items from coming again; a blend
// plays its children together.
//
// An event's actions run in the order of their lines: play starts the node
// on the emitter, stop, pause and resume act on what plays of it there (scope
// all: everything on the emitter; others: all but the node; allemitters: on
// every emitter), fading over the drawn time; volume and pitch move the
// node's offset for every emitter by the drawn value, or set it (absolute).
//
// Volumes are in decibels, pitches in cents, times in seconds (delays in
// milliseconds); a sound's file
// lies beside the description and becomes "/<name>.ogg" of the bank, where the
// name may hold folders ("music/menu") but no "." or ".." part.
namespace tools::soundproject {

struct Place {
  std::string file;
  int line = 0;
};

struct ParameterDef {
  std::string name;
  float value = 0, min = 0, max = 0;
  Place at;
};

struct CurveDef {
  std::string name;
  bool linear = false;
  std::vector<sound::CurvePoint> points;
  Place at;
};

struct AttenuationDef {
  std::string name, curve;
  Place at;
};

struct EventDef {
  std::string name;
  Place at;
};

struct ModifierDef {
  float offset = 0, min = 0, max = 0;
};

enum class ActionKind { kPlay, kStop, kPause, kResume, kVolume, kPitch };

struct ActionDef {
  std::string event, target;
  ActionKind kind = ActionKind::kPlay;
  std::uint8_t scope = 0;  // 0 the node, 1 everything, 2 all but the node
  bool allEmitters = false;
  std::uint32_t delay = 0;
  ModifierDef fade, value;
  bool absolute = false;
  Place at;
};

struct ControlDef {
  std::string parameter, curve;
  std::uint32_t id = 0;
  Place at;
};

enum class NodeKind { kGroup, kSimple, kShuffle, kStandard, kLoop, kPingPong, kBlend };

struct GroupDef {
  std::string name, parent;
  NodeKind kind = NodeKind::kGroup;
  std::int32_t maxInstances = 0;
  ModifierDef volume, pitch;
  std::vector<ControlDef> volumeControls, pitchControls;
  // Simple nodes.
  std::uint32_t soundId = 0;
  std::int32_t loopCount = 0;
  bool is3D = false;
  std::string attenuation;
  std::uint32_t extra = 0;
  // Players and sequences.
  std::vector<std::string> items;
  std::uint32_t noRepeat = 0;
  std::int32_t repeatCount = 0;
  Place at;
};

struct ToneDef {
  std::string name, waveform;
  double hz = 0, seconds = 0, attack = 0, release = 0;
  Place at;
};

struct SoundDef {
  std::uint32_t id = 0;
  std::string name;
  bool streamed = false;
  std::string source;  // "tone:<name>" or a file beside the description
  Place at;
};

struct Description {
  std::string file;    // the description file itself
  std::string folder;  // of the description file, for the sound files
  std::vector<ParameterDef> parameters;
  std::vector<CurveDef> curves;
  std::vector<AttenuationDef> attenuations;
  std::vector<EventDef> events;
  std::vector<ActionDef> actions;
  std::vector<GroupDef> groups;
  std::vector<ToneDef> tones;
  std::vector<SoundDef> sounds;
};

// What went wrong, each "file(line): text"; every line also goes to the log.
class Problems {
 public:
  [[gnu::format(printf, 3, 4)]] void at(const Place& place, const char* format, ...);
  void add(const std::string& text);
  bool empty() const { return lines_.empty(); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Reads the description at a host path through the file system of drives,
// which the caller has started (fs::System); false when the file cannot be
// read or a line is malformed (each reported).
bool readDescription(const std::string& path, Description* out, Problems* problems);

}  // namespace tools::soundproject
