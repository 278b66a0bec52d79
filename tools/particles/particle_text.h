#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/particle/anim_directional_params.h"

// A particle effect's parameter record as text, for the scene-file packer:
// lines of a field name and its value, '#' starting a comment.
//   <field> <number>               any number field of the record by its name
//                                  (lifetime 1.5, tintColor 0xFF8040FF, additiveBlend 1 ...)
//   playMode <name>                Playing, ReversePlaying, CyclePlaying, ... (letter case aside)
//   <curve> <sample> ...           emissionRateCurve, speedCurve, alphaCurve, redCurve,
//                                  greenCurve, blueCurve, sizeCurve, accelerationCurve
//   frame X Y W H [T B L R]        the next atlas frame in texels, with its margins
// The record needs atlasColumns x atlasRows frames and all six life curves of
// one length; the texture is a "TexItem" section of the scene, named by the packer.
namespace tools::particles {

class ParticleText {
 public:
  ParticleText();
  ParticleText(const ParticleText&) = delete;
  ParticleText& operator=(const ParticleText&) = delete;

  // False with "file:line: problem" in *error.
  bool parse(const std::string& text, const std::string& file, std::string* error);
  // The "AnimDirectionalParams" section bytes, the texture slot holding the
  // texture section's reference (0 for none).
  bool writeSection(std::uint32_t textureReference, std::vector<std::uint8_t>* out, std::string* error) const;

  part::AnimDirectionalParams params;

 private:
  std::vector<std::unique_ptr<std::vector<float>>> samples_;
  std::vector<std::unique_ptr<math::spline::UniformSpline>> curves_;
  std::vector<part::AnimDirectionalParticleFrame> frames_;
};

}  // namespace tools::particles
