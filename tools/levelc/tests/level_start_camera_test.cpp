// The harbour's start camera, the mesh "anim_camera" with its two clips, as
// the level flies it.
#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>

#include "game/level/anim_camera.h"
#include "gfx/scene/camera.h"
#include "tools/levelc/tests/harbour_fixture.h"

namespace {

class StartCameraTest : public leveltest::HarbourSceneTest {
 protected:
  game::LevelMesh* cameraMesh() {
    EXPECT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
    return game::MeshImport::get()->findMesh(game::AnimCamera::kMeshName);
  }
};

TEST_F(StartCameraTest, CameraZeroSwitchesOnItsEndAndTheFlightEndsWithTheLastClip) {
  game::LevelMesh* mesh = cameraMesh();
  ASSERT_NE(mesh, nullptr);
  game::AnimCamera flight;
  flight.build(mesh);
  ASSERT_TRUE(flight.exists());
  gfx::Camera camera;
  camera.setAspect(16.0f / 9.0f);
  flight.start(camera);
  ASSERT_TRUE(flight.active());
  EXPECT_FLOAT_EQ(flight.savedAspect(), 16.0f / 9.0f);
  // camera_0 runs along z at x 0 for a second, camera_1 then leaves x 0.
  EXPECT_FALSE(flight.advance(0.5f, camera));
  EXPECT_NEAR(camera.position.z, -77.5f, 1e-3f);
  EXPECT_NEAR(camera.position.x, 0.0f, 1e-4f);
  float time = 0.5f, leftAxis = -1, finished = -1;
  while (time < 3.0f && finished < 0) {
    time += 0.05f;
    bool ended = flight.advance(0.05f, camera);
    if (leftAxis < 0 && camera.position.x > 1e-3f) leftAxis = time;
    if (ended) finished = time;
  }
  EXPECT_GT(leftAxis, 1.0f);
  EXPECT_LT(leftAxis, 1.2f);
  EXPECT_GE(finished, 1.95f);
  EXPECT_LT(finished, 2.15f);
  EXPECT_FALSE(flight.active());
  EXPECT_FLOAT_EQ(camera.aspect, 16.0f / 9.0f);
}

TEST_F(StartCameraTest, TheLensComesFromTheNodesAxesAndProjectsAsGlmDoes) {
  game::LevelMesh* mesh = cameraMesh();
  ASSERT_NE(mesh, nullptr);
  game::AnimCamera flight;
  flight.build(mesh);
  gfx::Camera camera;
  flight.start(camera);
  // The clips scale the node to a 35 mm lens over a 36 × 24 aperture.
  float horizontal = 14.17f * 2.54f, vertical = 9.45f * 2.54f;
  EXPECT_NEAR(camera.aspect, horizontal / vertical, 1e-4f);
  EXPECT_NEAR(camera.fov, 2.0f * std::atan2(0.5f * horizontal, 35.0f), 1e-4f);
  EXPECT_EQ(camera.customProjection, 1);
  // The lens gives the horizontal angle; glm takes the vertical one.
  float fovY = 2.0f * std::atan(std::tan(0.5f * camera.fov) / camera.aspect);
  glm::mat4 expected = glm::perspectiveRH_ZO(fovY, camera.aspect, camera.nearPlane, camera.farPlane);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(camera.projection.m[i][j], expected[i][j], 1e-4f) << i << "," << j;
  // Looking down the node's negative z with its y up: the clips turn the node
  // round to look up the quay (+z), tipped 15 degrees down.
  EXPECT_NEAR(camera.cameraToWorld.m[2][0], 0.0f, 1e-4f);
  EXPECT_NEAR(camera.cameraToWorld.m[2][1], std::sin(15.0f * 3.14159265f / 180), 1e-4f);
  EXPECT_NEAR(camera.cameraToWorld.m[2][2], -std::cos(15.0f * 3.14159265f / 180), 1e-4f);
}

TEST_F(StartCameraTest, ASkipInTheFirstFrameRestoresTheAspectBeforeTheFlight) {
  game::LevelMesh* mesh = cameraMesh();
  ASSERT_NE(mesh, nullptr);
  game::AnimCamera flight;
  flight.build(mesh);
  gfx::Camera camera;
  flight.start(camera);
  EXPECT_NEAR(camera.aspect, 1.5f, 1e-3f) << "the flight's own lens";
  flight.stop(camera);
  EXPECT_FALSE(flight.active());
  EXPECT_FLOAT_EQ(camera.aspect, 4.0f / 3.0f);
}

TEST_F(StartCameraTest, AMeshWithoutItsClipsGivesNoStartCamera) {
  game::LevelMesh* crane = nullptr;
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  crane = game::MeshImport::get()->findMesh("crane");
  ASSERT_NE(crane, nullptr);
  game::AnimCamera flight;
  flight.build(crane);
  EXPECT_FALSE(flight.exists()) << "the crane's clip is no camera_0";
  flight.build(nullptr);
  EXPECT_FALSE(flight.exists());
  gfx::Camera camera;
  flight.start(camera);
  EXPECT_FALSE(flight.active());
}

}  // namespace
