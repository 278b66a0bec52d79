#include "relocator_types.h"

#include <cstring>

#include "anim/clip/clip.h"
#include "anim/clip/clip_keyed.h"
#include "gfx/particle/anim_directional_params.h"
#include "sound/engine/blend_audio_resource.h"
#include "sound/engine/project.h"
#include "sound/engine/random_shuffle_player_resource.h"
#include "sound/engine/random_standard_player_resource.h"
#include "sound/engine/sequence_player_resource.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/engine/sound_bank.h"
#include "sound/win32/fmod/memory_sound_resource.h"
#include "sound/win32/fmod/streamed_sound_resource.h"

namespace fuzztypes {

std::uint64_t& seen() {
  static std::uint64_t total = 0;
  return total;
}

void Node::pass(Node* n) {
  if (n->name) seen() += std::strlen(n->name);
  if (n->leaf) seen() += n->leaf->flags;
  for (std::uint32_t i = 0; i < n->leafCount; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &n->leaves[i].value, sizeof bits);
    seen() += bits;
  }
  if (n->nextItem()) seen() += n->nextItem()->leafCount;
  if (n->prevItem()) seen() += n->prevItem()->leafCount;
}

void Tree::pass(Tree* t) {
  t->cache = t;
  seen() += t->depth();
  // Links may form a cycle in a made-up image: walk no more items than the count.
  std::uint32_t left = t->nodes.count();
  for (auto pos = t->nodes.begin(); pos.atItem() && left > 0; pos.advance(), --left) seen() += pos.item->leafCount;
  for (std::uint32_t i = 0; i < t->index.capacity(); ++i)
    if (t->index[i]) seen() += t->index[i]->leafCount;
}

void Tree::undo(Tree* t) { t->cache = nullptr; }

std::uint32_t Tree::depth() const { return parent ? 1 + static_cast<std::uint32_t>(parent->refCount() & 1) : 0; }

}  // namespace fuzztypes

DATACOMPILE_REGISTER(fuzztypes::Tree);
DATACOMPILE_REGISTER(fuzztypes::Node);
DATACOMPILE_REGISTER(fuzztypes::Leaf);
// The sound project and bank: their lists are emptied by load passes and
// their attenuations would make device curves, so they stress the passes too.
DATACOMPILE_REGISTER(sound::engine::Project);
DATACOMPILE_REGISTER(sound::engine::SoundBank);
DATACOMPILE_REGISTER(sound::win32::fmod::MemorySoundResource);
DATACOMPILE_REGISTER(sound::win32::fmod::StreamedSoundResource);
// The clip records: a set's tracks, channels, events and names.
DATACOMPILE_REGISTER(anim::ClipSet);
DATACOMPILE_REGISTER(anim::ClipUniform);
DATACOMPILE_REGISTER(anim::ClipKeyed);
DATACOMPILE_REGISTER(anim::NodeMapping);
// The playable nodes of the project, with their virtual tables and items.
DATACOMPILE_REGISTER(sound::engine::SimpleAudioResource);
DATACOMPILE_REGISTER(sound::engine::RandomShufflePlayerResource);
DATACOMPILE_REGISTER(sound::engine::RandomStandardPlayerResource);
DATACOMPILE_REGISTER(sound::engine::PingPongSequence);
DATACOMPILE_REGISTER(sound::engine::LoopSequence);
DATACOMPILE_REGISTER(sound::engine::BlendAudioResource);
// The particle record: its curves, atlas frames and texture handle slot.
DATACOMPILE_REGISTER(part::AnimDirectionalParams);
