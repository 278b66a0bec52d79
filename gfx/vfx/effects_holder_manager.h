#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/cstl/singleton.h"
#include "gfx/vfx/effects_holder.h"

namespace gfx {
class NodeNameIndex;
struct Camera;
struct SceneNode;
}  // namespace gfx

namespace vfx {

// The holders a create call made, for their owner.
using EffectsHolderResults = std::vector<EffectsHolder*>;

// Every running effects holder, the loaded effect records, and the particle
// systems the holders play. Main thread only.
class EffectsHolderManager : public cstl::Singleton<EffectsHolderManager> {
 public:
  static constexpr std::uint32_t kSystems = 4096;
  static constexpr std::uint32_t kParticles = 50000;

  EffectsHolderManager();
  // Draws through the given particle-system manager instead (tests).
  explicit EffectsHolderManager(std::unique_ptr<part::ParticleSystemManager> particles);
  virtual ~EffectsHolderManager();

  // Letter case aside; null for a null name or none.
  const EffectsHolderData* findData(const char* name) const;
  // One holder per attachment of the record found in the index; appended to
  // results when given. The first holder made, or null.
  EffectsHolder* createEffectsByName(const gfx::NodeNameIndex* index, const char* name, bool controlFlag,
                                     EffectsHolderResults* results);
  EffectsHolder* createEffects(const gfx::NodeNameIndex* index, const EffectsHolderData* record,
                               const math::Vector4* position, bool controlFlag, EffectsHolderResults* results);
  EffectsHolder* createEffectByName(gfx::SceneNode* node, const math::Vector4* position, const char* name,
                                    bool controlFlag);
  EffectsHolder* createEffect(gfx::SceneNode* node, const math::Vector4* position, const EffectsHolderData* record,
                              bool controlFlag);
  // The holders of every loaded record; nothing without an index.
  void createAllEffects(const gfx::NodeNameIndex* index, EffectsHolderResults* results);

  void activate(EffectsHolder* holder);
  // Parks the holder in the idle list.
  void deactivate(EffectsHolder* holder);
  void unregister(EffectsHolder* holder);

  void update(float step);
  void renderParticles(const gfx::Camera& camera);
  void removeAll();
  // removeAll, then forgets every record.
  void reset();

  void addRecord(const EffectsHolderData* record) { records.push_back(record); }
  // Destroys the holders made from the record (and animations whose
  // children are), then forgets it: its image is going.
  void removeRecord(const EffectsHolderData* record);

  part::ParticleSystemManager* particles() const { return particleManager.get(); }
  // Counts removeAll and removeRecord: an owner that keeps persistent holders
  // (which the update never frees) knows them gone once this moved.
  std::uint64_t sweeps() const { return sweeps_; }

  std::unique_ptr<part::ParticleSystemManager> particleManager;
  std::vector<const EffectsHolderData*> records;
  EffectsHolderList activeHolders;
  EffectsHolderList idleHolders;

 private:
  EffectsHolder* createOne(const EffectsHolderData* record, gfx::SceneNode* node, const math::Vector4* position,
                           bool controlFlag, EffectsHolderResults* results);
  static void destroyList(EffectsHolderList& list);
  std::uint64_t sweeps_ = 0;
};

// unregister, then delete.
void destroyEffectsHolder(EffectsHolder* holder);
// The common data's unload: the manager's reset.
void resetEffectsHolders();

}  // namespace vfx
