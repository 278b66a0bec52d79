#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/cstl/singleton.h"
#include "gfx/device/device_lost_resource.h"

namespace gfx::rhw {
class RenderTarget;
}

namespace game {

// The level's share of the car colouring: the temporary target a picture is
// drawn into and the counter of generated names.
struct PictureWorkspace {
  gfx::rhw::RenderTarget* colourTarget = nullptr;
  std::int32_t pictureCounter = 0;
};

// The colours and texture names with which the menus show a car in the
// player's colours. colorize draws the coloured car into a texture and
// publishes it under a generated name that the picture name is replaced by.
class Pictogram : public cstl::Singleton<Pictogram>, public gfx::win32::IDeviceLostResource {
 public:
  static constexpr std::size_t kNameCapacity = 260;
  // "Textures/" + name + ".tex" fits the capacity.
  static constexpr std::size_t kMaxName = 246;
  static constexpr std::uint32_t kPictureWidth = 240;
  static constexpr std::uint32_t kPictureHeight = 200;
  static constexpr std::uint32_t kClearColor = 0xFF00FF00;

  struct PictureEntry {
    char name[kNameCapacity];        // the picture name it was made for
    char generatedName[48];          // the name its texture is registered under
    gfx::rhw::RenderTarget* target;  // owned
  };

  explicit Pictogram(PictureWorkspace* workspace);
  ~Pictogram() override;

  int onDeviceLost() override { return 0; }
  // Tells the scripts through the event hub, so that they colour the car again.
  int onDeviceReset() override;

  // Layer 0 is the main colour, 1 to 3 the decals; other layers are ignored.
  void setLayerColor(std::int32_t layer, float hue, float saturation, float lightness);
  void setIntensity(float, float, float) {}
  // False, every name kept, when a name is missing or longer than 246 characters.
  bool setFileNames(const char* car, const char* upper, const char* picture);
  // False, the list unchanged, when no picture could be made.
  bool colorize();
  // Unregisters every generated name, then destroys the pictures.
  void releasePictures();

  const std::vector<PictureEntry>& pictures() const { return pictures_; }

  float layerColors[4][4] = {};
  char carTextureName[kNameCapacity] = {};
  char pictureName[kNameCapacity] = {};
  char upperTextureName[kNameCapacity] = {};

 private:
  PictureWorkspace* workspace_;
  std::vector<PictureEntry> pictures_;
};

}  // namespace game
