#pragma once

#include <cstdint>
#include <vector>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"
#include "game/rubbish_grass/decal_data.h"
#include "game/rubbish_grass/decal_sort.h"
#include "game/rubbish_grass/instanced_draw.h"
#include "gfx/geo/vertex_layout.h"
#include "math/types/vector4.h"

namespace gfx {
struct Camera;
}

namespace game {

// The level's grass ("Grass" sections): tufts that vehicles bend and time
// stands up again, drawn instanced in two passes, the first without blending
// and with alpha testing near to far, the second with each prototype's own
// material far to near. The section holds two images: the parameters, then
// the grid.
class GrassImporter : public cstl::Singleton<GrassImporter>, public sbf2::HDL_IMPORT, public ornp::HDL_TIMER {
 public:
  static constexpr const char* kTypeName = "Grass";
  static constexpr std::uint32_t kVersion = 7;
  static constexpr std::uint32_t kTimerOrder = 100;
  static constexpr std::uint32_t kViewCount = 2;
  static constexpr std::uint32_t kPassOne = 0, kPassTwo = 1;

  struct TuftState {
    float bend[4];
    float strength;
    float savedBend[4];
    float savedStrength;
    float touchTime;
  };

  // The 64-byte record of one tuft in the instance stream.
  struct Instance {
    float positionB[4];  // position, B
    float upC[4];        // up, C
    float bend[4];       // bend direction, strength
    float a[4];          // A, 0, 0, 0
  };

  GrassImporter();
  ~GrassImporter() override;

  // Refused: another version, an image that fails its checks, a second grass
  // section while one is loaded, no memory for the records.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
  // Advances the grass clock and lets trampled tufts recover.
  void OnTimer(float step) override;

  // Takes loaded images: builds the render records and the per-tuft state.
  // False, with nothing kept, when memory runs out.
  bool attach(rubbish_grass::GrassParameters* parameters, rubbish_grass::DecalsVoxels* grid);
  // Frees what attach made and forgets the images.
  void detach();

  void resetState();
  // Bends the tufts within radius + 1 of the point toward direction (weighted
  // against the push away from the point); the largest strength applied, 0
  // when nothing is loaded.
  float trample(const math::Vector4& point, float radius, const math::Vector4& direction, float weight);
  float trample(const math::Vector4& point, float radius);
  void recover();

  void renderPassOne(const gfx::Camera& camera, std::uint32_t view);
  void renderPassTwo(const gfx::Camera& camera, std::uint32_t view);
  void render(const gfx::Camera& camera, std::uint32_t view);
  // Refills the view's containers of the pass from the cells the camera
  // sees, sorted by depth; the passes call it every other frame.
  void buildInstances(const gfx::Camera& camera, std::uint32_t pass, std::uint32_t view);

  const rubbish_grass::DecalsVoxels* grid() const { return grid_; }
  const rubbish_grass::GrassParameters* parameters() const { return parameters_; }
  float time() const { return time_; }
  const TuftState* tuftStates() const { return tufts_.empty() ? nullptr : tufts_.data(); }
  // Container 1 draws with the prototype's material (pass two), container 2
  // with its alpha-tested copy (pass one); null for a prototype without decals.
  const rubbish_grass::InstancedDraw* drawOf(std::uint32_t prototype, std::uint32_t view, std::uint32_t container) const;
  const gfx::geo::VertexLayout& instanceLayout() const { return layout_; }

 private:
  struct View {
    rubbish_grass::InstancedDraw draws[2];
    gfx::Material* alphaTested = nullptr;
  };
  struct Record {
    View views[kViewCount];
  };

  bool makeRecord(rubbish_grass::DecalPrototype& prototype);
  void renderPass(const gfx::Camera& camera, std::uint32_t pass, std::uint32_t view);
  void releaseSection(void* data, fs::FILE_BIN_READER* reader);
  bool ready() const { return grid_ && parameters_ && !tufts_.empty(); }

  rubbish_grass::DecalsVoxels* grid_ = nullptr;
  rubbish_grass::GrassParameters* parameters_ = nullptr;
  void* section_ = nullptr;  // the bytes of the loaded section
  std::vector<rubbish_grass::SortEntry> sortList_;
  std::uint32_t sortCount_ = 0;
  float time_ = 0.0f;
  std::vector<TuftState> tufts_;
  std::vector<float> cellTimes_;
  std::uint32_t rebuilds_[kViewCount][2] = {};
  gfx::geo::VertexLayout layout_;
};

}  // namespace game
