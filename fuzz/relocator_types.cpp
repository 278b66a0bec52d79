#include "relocator_types.h"

#include <cstring>

#include "game/effects/sparks_settings.h"
#include "game/effects/trail_data.h"
#include "game/hud/minimap_import.h"
#include "game/occlusion/occlusion_records.h"
#include "game/occlusion2/occlusion2_records.h"
#include "datamng/ext_pointer_data.h"
#include "datacompile/image/image_format.h"
#include "gfx/geo/geometry_buffer.h"
#include "gfx/geo/instance_proto.h"
#include "gfx/geo/render_morphed_geometry.h"
#include "gfx/geo/render_skinned_geometry.h"
#include "gfx/effects/node_name_index.h"
#include "gfx/particle/anim_directional_params.h"
#include "gfx/sfx/sun.h"
#include "gfx/ts/texture_stub.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gui/widget/widget_file.h"
#include "sound/engine/blend_audio_resource.h"
#include "sound/engine/project.h"
#include "sound/engine/random_shuffle_player_resource.h"
#include "sound/engine/random_standard_player_resource.h"
#include "sound/engine/sequence_player_resource.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/engine/sound_bank.h"
#include "sound/openal/memory_sound_resource.h"
#include "sound/openal/streamed_sound_resource.h"
#include "vehicle/car_path/ai_controller_data.h"
#include "vehicle/records/vehicle_records.h"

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

void emptyHandleSlots(std::byte* image, std::size_t size) {
  constexpr std::uint64_t kTable = datacompile::imageTableOffset(sizeof(void*));
  constexpr std::uint64_t kEntry = datacompile::imageEntrySize(sizeof(void*));
  std::uint32_t header;
  if (size < sizeof header) return;
  std::memcpy(&header, image, sizeof header);
  std::uint64_t count = header >> datacompile::kImageCountShift;
  std::uint64_t alignment = std::uint64_t{1} << (header & datacompile::kImageAlignmentMask);
  if (kTable + kEntry * count > size) return;
  std::uint64_t at = (kTable + kEntry * count + alignment - 1) / alignment * alignment;
  for (std::uint64_t i = 0; i < count && at <= size; ++i) {
    std::uint64_t type;
    std::uint32_t bytes;
    std::memcpy(&type, image + kTable + kEntry * i, sizeof type);
    std::memcpy(&bytes, image + kTable + kEntry * i + sizeof type, sizeof bytes);
    if (bytes > size - at) return;
    if (type == datacompile::rttiDefOf<datamng::ExtPointerData>()) {
      std::memset(image + at, 0, bytes);
    } else if (type == datacompile::rttiDefOf<gfx::geo::GeometryBuffer>()) {
      for (std::uint64_t o = 0; o + sizeof(gfx::geo::GeometryBuffer) <= bytes; o += sizeof(gfx::geo::GeometryBuffer))
        std::memset(image + at + o, 0, sizeof(datamng::ExtPointerData));
    }
    at += bytes;
  }
}

std::uint32_t Tree::depth() const { return parent ? 1 + static_cast<std::uint32_t>(parent->refCount() & 1) : 0; }

}  // namespace fuzztypes

// The game's records (level meshes with their constraints and clips, prop
// kinds, grass and rubbish, static shadows, water, the race description) and
// the clip records register with their own libraries, which link their
// registrations into every program: the target reaches those as they are.
DATACOMPILE_REGISTER(fuzztypes::Tree);
DATACOMPILE_REGISTER(fuzztypes::Node);
DATACOMPILE_REGISTER(fuzztypes::Leaf);
// The sound project and bank: their lists are emptied by load passes and
// their attenuations would make device curves, so they stress the passes too.
DATACOMPILE_REGISTER(sound::engine::Project);
DATACOMPILE_REGISTER(sound::engine::SoundBank);
DATACOMPILE_REGISTER(sound::win32::fmod::MemorySoundResource);
DATACOMPILE_REGISTER(sound::win32::fmod::StreamedSoundResource);
// The playable nodes of the project, with their virtual tables and items.
DATACOMPILE_REGISTER(sound::engine::SimpleAudioResource);
DATACOMPILE_REGISTER(sound::engine::RandomShufflePlayerResource);
DATACOMPILE_REGISTER(sound::engine::RandomStandardPlayerResource);
DATACOMPILE_REGISTER(sound::engine::PingPongSequence);
DATACOMPILE_REGISTER(sound::engine::LoopSequence);
DATACOMPILE_REGISTER(sound::engine::BlendAudioResource);
// The geometry records: their load passes check ranges, bones and shapes
// against what the image holds (there is no device here, so nothing is made).
DATACOMPILE_REGISTER(gfx::geo::GeometryBuffer);
DATACOMPILE_REGISTER(gfx::RenderSkinnedGeometry);
DATACOMPILE_REGISTER(gfx::win32::RenderMorphedGeometry);
DATACOMPILE_REGISTER(gfx::InstanceProto);
// The particle record: its curves, atlas frames and texture handle slot.
DATACOMPILE_REGISTER(part::AnimDirectionalParams);
// The effect records: a sun with its flares and queries, a texture stub, a
// node-name index whose runs must stay inside its values.
DATACOMPILE_REGISTER(sfx::Sun);
DATACOMPILE_REGISTER(ts::TextureStubData);
DATACOMPILE_REGISTER(gfx::NodeNameIndex);
// An effect record: attachments, particle references (no loader: left empty) and animation data.
DATACOMPILE_REGISTER(vfx::EffectsHolderData);
// The level's sparks and trail settings: plain numbers, whatever their values.
DATACOMPILE_REGISTER(game::sparks::SparksSettings);
DATACOMPILE_REGISTER(trail::TrailData);
// The minimap record, whose texture slots resolve only inside a scene (here: left empty).
DATACOMPILE_REGISTER(hud::MinimapData);
// The voxel occlusion: a scene's nodes, occluders and cell table with its
// cells' bitmaps, and an object prototype's nodes; the nodes' run-time slots
// are emptied whatever the image holds.
DATACOMPILE_REGISTER(game::occlusion2::Scene);
DATACOMPILE_REGISTER(game::occlusion2::ObjectPrototype);
// The sphere occlusion: a level mesh's nodes with their spheres.
DATACOMPILE_REGISTER(game::occlusion::OcclusionLevelMesh);
// A car's records: its meshes' node names (no mesh resolves here, so no node
// is found), the tuning with its three arrays over one count, the camera and
// controller data on their common base.
DATACOMPILE_REGISTER(game::VehicleLodMeshes);
DATACOMPILE_REGISTER(game::VehicleGameData);
DATACOMPILE_REGISTER(game::VehicleDefaultCameraData);
DATACOMPILE_REGISTER(game::VehicleInputControllerData);
// A computer driver's data with its three profiles, and a respawn profile alone.
DATACOMPILE_REGISTER(car_path::AIVehicleControllerData);
DATACOMPILE_REGISTER(car_path::PathProfile);
// A compiled widget file: a prototype tree with its property records (the
// classes decide the virtual tables), connections and child lists, whose
// load pass empties the layout values.
DATACOMPILE_REGISTER(widget::gui::WidgetProtoRecord);
DATACOMPILE_REGISTER(widget::gui::PropertyNumber);
DATACOMPILE_REGISTER(widget::gui::PropertyString);
DATACOMPILE_REGISTER(widget::gui::PropertyColor);
DATACOMPILE_REGISTER(widget::gui::WidgetFile);
