#pragma once

// The collision layers the game's code gives bodies; the others come with
// the level's physics data.
namespace game::physics {

inline constexpr int kLayerFixedProps = 2;
inline constexpr int kLayerKeyframedProps = 3;
inline constexpr int kLayerDynamicProps = 4;
inline constexpr int kLayerBreakableProps = 5;
inline constexpr int kLayerBrokenPieces = 6;
inline constexpr int kLayerGhostVehicles = 9;
inline constexpr int kLayerProximityQueries = 11;

}  // namespace game::physics
