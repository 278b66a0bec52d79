#pragma once

#include <memory>
#include <string>
#include <vector>

#include "anim/clip/clip.h"
#include "tools/animclip/clip_source.h"

namespace datacompile {
class ImageBuffer;
}

// Clip sets made from their source: native records laid out as an image
// holds them (every block in the set's one data run), which the tool writes
// and later mesh and scene tools embed.
namespace animclip {

class BuiltClipSet {
 public:
  BuiltClipSet() = default;
  ~BuiltClipSet();
  BuiltClipSet(const BuiltClipSet&) = delete;
  BuiltClipSet& operator=(const BuiltClipSet&) = delete;

  anim::ClipSet* set() { return &set_; }
  const anim::ClipSet* set() const { return &set_; }

  // The blob form of the image: the set and everything it reaches, the root
  // offset in the last four bytes. False with the writer's reason reported.
  bool writeBlob(datacompile::ImageBuffer& out) const;

 private:
  friend std::unique_ptr<BuiltClipSet> buildClipSet(const ClipSetSource& source, std::string* error);

  char* keep(const std::string& text);

  anim::ClipSet set_;
  std::vector<std::unique_ptr<char[]>> strings_;
  std::vector<anim::NameTable::Entry> boneEntries_;
  std::vector<anim::NameTable::Entry> channelEntries_;
  anim::NameTable boneNames_;
  anim::NameTable channelNames_;
  std::vector<anim::ClipSet::Entry> entries_;
  std::vector<std::unique_ptr<anim::ClipUniform>> clips_;
};

// Null with the reason in error when the source cannot make a set.
std::unique_ptr<BuiltClipSet> buildClipSet(const ClipSetSource& source, std::string* error);

}  // namespace animclip
