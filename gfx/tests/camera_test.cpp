/*
 * Checks the scene camera against GLM: the view, projection and combined matrices, and the
 * conversions between screen and world. Most tests place a camera through its setters, build the
 * same view with lookAtRH and the same lens with perspectiveRH_ZO, and hand both to
 * expectMatrices. That helper compares all four stored matrices, so a setter that refreshes only
 * some of them fails. The remaining tests cover a custom projection, points behind or level with
 * the eye, screen rays and assignment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "gfx/scene/camera.h"
#include "math/tests/glm_bridge.h"

// GLM's column-vector matrices have the memory of our row-vector ones, so the
// bridge's copies compare each matrix transposed.
namespace gfx {
namespace {

using testing_math::expectNear;
using testing_math::fromGlm;

constexpr float kTol = 2e-5f;

glm::vec3 v3(const math::Vector4& v) { return {v.x, v.y, v.z}; }

// What the camera should hold for a view and a perspective lens, by GLM.
// Translations grow with the distance from the origin, and so do their
// rounding errors.
void expectMatrices(const Camera& camera, const glm::mat4& view, const glm::mat4& projection) {
  // The allowance grows with the distance from the origin. At (100, -50, 250) the length is about
  // 274, so kTol becomes roughly 0.0055. The projection does not depend on the position and keeps
  // the plain kTol.
  const float scale = 1.0f + glm::length(glm::vec3(camera.position.x, camera.position.y, camera.position.z));
  expectNear(camera.view, fromGlm(view), kTol * scale);
  expectNear(camera.projection, fromGlm(projection), kTol);
  expectNear(camera.viewProjection, fromGlm(projection * view), kTol * scale);
  expectNear(camera.cameraToWorld, fromGlm(glm::inverse(view)), kTol * scale);
}

// Reads the camera's present lens fields, so it shows that the projection agrees with them, not
// that the fields hold the right numbers. Tests of the setters therefore also compare with literal
// values.
glm::mat4 lens(const Camera& c) { return glm::perspectiveRH_ZO(c.fov, c.aspect, c.nearPlane, c.farPlane); }

TEST(Camera, TheDefaultCameraLooksAlongPlusZWithPlusYUp) {
  Camera camera;
  EXPECT_EQ(alignof(Camera), 16u);
  EXPECT_FLOAT_EQ(camera.fov, 3.14159265f / 4);
  EXPECT_FLOAT_EQ(camera.aspect, 4.0f / 3.0f);
  EXPECT_EQ(camera.nearPlane, 1.0f);
  EXPECT_EQ(camera.farPlane, 2000.0f);
  EXPECT_EQ(camera.customProjection, 0);
  expectNear(camera.position, {0, 0, 0, 0}, 0.0f);
  expectMatrices(camera, glm::lookAtRH(glm::vec3(0), glm::vec3(0, 0, 1), glm::vec3(0, 1, 0)),
                 glm::perspectiveRH_ZO(glm::quarter_pi<float>(), 4.0f / 3.0f, 1.0f, 2000.0f));
  // The centre of the screen must look straight along the view direction, here plus z.
  expectNear(camera.getScreenRay(0.5f, 0.5f), {0, 0, 1, 0}, 1e-6f);
}

struct Placement {
  const char* name;
  math::Vector4 position, direction, up;
};

// Each up vector only has to be out of line with its direction. The rolled case has an up away
// from the y axis, which would expose a camera that assumes plus y.
const Placement kPlacements[] = {
    {"down the x axis", {5, 1, -2, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
    {"tilted", {-30, 12, 7, 0}, {0.3f, -0.4f, 0.866f, 0}, {0, 1, 0, 0}},
    {"rolled", {100, -50, 250, 0}, {0, 0, -1, 0}, {0.6f, 0.8f, 0, 0}},
};

// Position first, direction second; the next test takes the opposite order. Together they show
// that each setter rebuilds the matrices from what the other one stored.
TEST(Camera, SetDirectionBuildsTheRightHandedLookAtOfGlm) {
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.name);
    Camera camera;
    camera.setPosition(p.position);
    camera.setDirection(p.direction, p.up);
    expectMatrices(camera, glm::lookAtRH(v3(p.position), v3(p.position) + v3(p.direction), v3(p.up)), lens(camera));
  }
}

TEST(Camera, SetPositionKeepsDirectionAndUp) {
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.name);
    Camera camera;
    camera.setDirection(p.direction, p.up);
    camera.setPosition(p.position);
    expectNear(camera.position, p.position, 0.0f);
    expectMatrices(camera, glm::lookAtRH(v3(p.position), v3(p.position) + v3(p.direction), v3(p.up)), lens(camera));
  }
}

TEST(Camera, LookAtAndSetViewFromMatrixPlaceTheCameraAsGlmDoes) {
  const glm::vec3 eye(4, 3, -8), target(-1, 0.5f, 2), up(0, 1, 0);
  const glm::mat4 view = glm::lookAtRH(eye, target, up);

  Camera looking;
  looking.setPosition({eye.x, eye.y, eye.z, 0});
  looking.lookAt({target.x, target.y, target.z, 0}, {up.x, up.y, up.z, 0});
  expectMatrices(looking, view, lens(looking));

  Camera placed;
  // This call takes the camera-to-world matrix, the inverse of the view, and must recover the
  // position from it as well.
  placed.setViewFromMatrix(fromGlm(glm::inverse(view)));
  expectNear(placed.position, {eye.x, eye.y, eye.z, 0}, 1e-5f);
  expectMatrices(placed, view, lens(placed));
}

TEST(Camera, LensSettersRebuildThePerspective) {
  Camera camera;
  // The direction is not of unit length, so this also relies on the camera normalising it, as
  // lookAtRH does.
  camera.setDirection({0.2f, 0.1f, 1, 0}, {0, 1, 0, 0});
  camera.setFov(1.1f);
  camera.setAspect(16.0f / 9.0f);
  camera.setNearPlane(0.5f);
  camera.setFarPlane(300.0f);
  // Literal numbers pin the lens fields themselves; the check below takes its expectation from the
  // camera.
  expectNear(camera.projection, fromGlm(glm::perspectiveRH_ZO(1.1f, 16.0f / 9.0f, 0.5f, 300.0f)), kTol);
  expectMatrices(camera, glm::lookAtRH(glm::vec3(0), glm::vec3(0.2f, 0.1f, 1), glm::vec3(0, 1, 0)), lens(camera));
}

TEST(Camera, ACustomProjectionSurvivesLensChangesUntilCleared) {
  Camera camera;
  camera.setPosition({1, 2, 3, 0});
  const glm::mat4 ortho = glm::orthoRH_ZO(-4.0f, 4.0f, -3.0f, 3.0f, 1.0f, 50.0f);
  const math::Matrix44 custom = fromGlm(ortho);
  camera.setProjectionMatrix(&custom);
  EXPECT_EQ(camera.customProjection, 1);
  // With a custom projection set, these values must be stored without touching the projection.
  // Clearing it below has to bring them all into force: 0.3, 2, 2 and 80.
  camera.setFov(0.3f);
  camera.setAspect(2.0f);
  camera.setNearPlane(2.0f);
  camera.setFarPlane(80.0f);
  camera.setDirection({0, 0, -1, 0}, {0, 1, 0, 0});
  const glm::mat4 view = glm::lookAtRH(glm::vec3(1, 2, 3), glm::vec3(1, 2, 2), glm::vec3(0, 1, 0));
  // The custom matrix must come back unchanged, so no tolerance is given. viewProjection still has
  // to follow the new direction.
  expectNear(camera.projection, custom, 0.0f);
  expectNear(camera.viewProjection, fromGlm(ortho * view), 1e-5f);

  camera.setProjectionMatrix(nullptr);
  EXPECT_EQ(camera.customProjection, 0);
  expectMatrices(camera, view, glm::perspectiveRH_ZO(0.3f, 2.0f, 2.0f, 80.0f));
}

TEST(Camera, ProjectToScreenGivesPixelsDepthAndW) {
  Camera camera;
  camera.setPosition({2, 1, -5, 0});
  camera.lookAt({0, 0, 10, 0}, {0, 1, 0, 0});
  const std::uint32_t width = 640, height = 480;
  const glm::mat4 view = testing_math::toGlm(camera.view);
  const glm::mat4 viewProjection = testing_math::toGlm(camera.viewProjection);
  // The last point carries w = 7, while the expected value is computed with w = 1, so the camera
  // must ignore the w it is given.
  for (const math::Vector4& p : {math::Vector4{0, 0, 10, 0}, {3, -2, 20, 0}, {1, 1.5f, 3, 7}}) {
    SCOPED_TRACE(p.z);
    glm::vec4 clip = viewProjection * glm::vec4(v3(p), 1);
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    // A right-handed view looks down minus z, so the sign is turned to make the depth positive in
    // front of the camera.
    float depth = -(view * glm::vec4(v3(p), 1)).z;
    math::Vector4 screen = camera.projectToScreen(p, width, height);
    // Pixel rows count downwards while ndc.y points up, hence 1 - ndc.y. An ndc of (0, 0) lands on
    // (320, 240).
    expectNear(screen, {(ndc.x + 1) * width * 0.5f, (1 - ndc.y) * height * 0.5f, depth, 1}, 1e-3f);
  }
}

TEST(Camera, ProjectToScreenBehindTheCameraGivesANegativeDepthWithClampedPixels) {
  Camera camera;
  // Looking along plus z with y up, the camera's right is minus x, so this point lies to the left
  // and below. Dividing by its negative w flips both signs, which puts it far off the right and
  // top edges; the clamp gives 640 and 0.
  math::Vector4 screen = camera.projectToScreen({50, -50, -1, 0}, 640, 480);
  EXPECT_EQ(screen.x, 640.0f);
  EXPECT_EQ(screen.y, 0.0f);
  EXPECT_FLOAT_EQ(screen.z, -1.0f);
}

TEST(Camera, APointOnTheEyePlaneProjectsToZero) {
  Camera camera;
  camera.setPosition({0, 0, 4, 0});
  // The point has depth 0, so its clip w is 0 and there is nothing to divide by. All four
  // components must come back as zero, w included.
  expectNear(camera.projectToScreen({3, 2, 4, 1}, 640, 480), {0, 0, 0, 0}, 0.0f);
}

TEST(Camera, ScreenRaysAndUnprojectionsMatchGlm) {
  Camera camera;
  camera.setPosition({-3, 4, 6, 0});
  camera.setDirection({0.5f, -0.2f, -1, 0}, {0, 1, 0, 0});
  const glm::mat4 view = testing_math::toGlm(camera.view);
  const glm::mat4 projection = lens(camera);
  const glm::vec4 viewport(0, 0, 800, 600);

  math::Vector4 direction;
  math::normalize3(direction, {0.5f, -0.2f, -1, 0});
  expectNear(camera.getScreenRay(0.5f, 0.5f), direction, 1e-4f);

  for (auto [x, y] : {std::pair{0.5f, 0.5f}, {0.1f, 0.9f}, {0.75f, 0.2f}}) {
    SCOPED_TRACE(x);
    // The camera takes fractions of the screen from the top left, GLM takes pixels from the bottom
    // left, so y is turned over. The viewport size cancels out. A window z of 0 is the near plane
    // and 1 the far plane.
    glm::vec3 win(x * viewport.z, (1 - y) * viewport.w, 0);
    glm::vec3 nearPoint = glm::unProjectZO(win, view, projection, viewport);
    win.z = 1;
    glm::vec3 farPoint = glm::unProjectZO(win, view, projection, viewport);
    glm::vec3 ray = glm::normalize(farPoint - nearPoint);
    expectNear(camera.unprojectNearPlane(x, y), {nearPoint.x, nearPoint.y, nearPoint.z, 0}, 1e-3f);
    expectNear(camera.getScreenRay(x, y), {ray.x, ray.y, ray.z, 0}, 1e-3f);
  }
}

TEST(Camera, ScreenToViewGivesTheNearPlaneOffsets) {
  Camera camera;
  camera.setNearPlane(2.0f);
  // For the default lens this is 2 * tan(22.5 degrees) = 0.83. A y of 0.75 lies halfway from the
  // centre to the bottom edge and must give half of it, negated.
  const float halfHeight = 2.0f * std::tan(camera.fov / 2);
  EXPECT_NEAR(camera.screenXToView(1.0f), halfHeight * camera.aspect, 1e-5f);
  EXPECT_NEAR(camera.screenXToView(0.0f), -halfHeight * camera.aspect, 1e-5f);
  EXPECT_NEAR(camera.screenXToView(0.5f), 0.0f, 1e-6f);
  EXPECT_NEAR(camera.screenYToView(0.0f), halfHeight, 1e-5f);
  EXPECT_NEAR(camera.screenYToView(0.75f), -halfHeight / 2, 1e-5f);
}

TEST(Camera, AssignmentCopiesEveryFieldAndMatrix) {
  Camera source;
  source.setPosition({7, 8, 9, 0});
  source.lookAt({0, 0, 0, 0}, {0, 1, 0, 0});
  source.setFov(0.9f);
  Camera copy;
  copy = source;
  EXPECT_EQ(copy.fov, 0.9f);
  EXPECT_EQ(copy.aspect, source.aspect);
  EXPECT_EQ(copy.nearPlane, source.nearPlane);
  EXPECT_EQ(copy.farPlane, source.farPlane);
  EXPECT_EQ(copy.customProjection, source.customProjection);
  expectNear(copy.position, source.position, 0.0f);
  // The matrices are compared byte by byte, since a copy has no rounding to allow for.
  for (auto member : {&Camera::projection, &Camera::viewProjection, &Camera::view, &Camera::cameraToWorld})
    EXPECT_EQ(std::memcmp(&(copy.*member), &(source.*member), sizeof(math::Matrix44)), 0);
}

}  // namespace
}  // namespace gfx
