#pragma once

#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/tween/Tweens.h"

namespace engine {
class Transform;
class RectTransform;
class Material;
namespace ui {
class Graphic;
}
}  // namespace engine

namespace engine::tween {

// How a rotation reaches its end angles: the shortest way per axis, the full
// difference (beyond 360 degrees), or by adding the angles.
enum class RotateMode { Fast = 0, FastBeyond360 = 1, WorldAxisAdd = 2, LocalAxisAdd = 3 };
// Which axis a look-at leaves alone.
enum class AxisConstraint { None = 0, X = 2, Y = 4, Z = 8, W = 16 };
// Path tweens: how a path is drawn through its points and how the mover turns
// along it. Scripts see the names; this engine moves along straight segments.
enum class PathType { Linear = 0, CatmullRom = 1, CubicBezier = 2 };
enum class PathMode { Ignore = 0, Full3D = 1, TopDown2D = 2, Sidescroller2D = 3 };

// Tweens of engine objects. Each one targets the object it changes (so it can
// be killed or paused by target) and stops when that object is destroyed.
std::shared_ptr<Tweener<Vector3>> DOMove(Transform& transform, Vector3 endValue, float duration, bool snapping = false);
std::shared_ptr<Tweener<Vector3>> DOLocalMove(Transform& transform, Vector3 endValue, float duration,
                                             bool snapping = false);
std::shared_ptr<Tweener<Vector2>> DOAnchorPos(RectTransform& transform, Vector2 endValue, float duration,
                                             bool snapping = false);
std::shared_ptr<Tweener<Vector3>> DOScale(Transform& transform, Vector3 endValue, float duration);
std::shared_ptr<ActionTween> DORotate(Transform& transform, Vector3 endEuler, float duration,
                                      RotateMode mode = RotateMode::Fast);
std::shared_ptr<ActionTween> DOLocalRotate(Transform& transform, Vector3 endEuler, float duration,
                                           RotateMode mode = RotateMode::Fast);
std::shared_ptr<ActionTween> DOLookAt(Transform& transform, Vector3 towards, float duration,
                                      AxisConstraint constraint = AxisConstraint::None, Vector3 up = {0, 1, 0});
// Shakes the position around where it was: `vibrato` changes of direction a
// second, each within `randomness` degrees of the reverse of the last; with
// fadeOut the strength falls to nothing by the end, which is where it began.
std::shared_ptr<ActionTween> DOShakePosition(Transform& transform, float duration, Vector3 strength,
                                             int vibrato = 10, float randomness = 90, bool snapping = false,
                                             bool fadeOut = true);
// Moves to endValue in numJumps hops of height jumpPower.
std::shared_ptr<ActionTween> DOJump(Transform& transform, Vector3 endValue, float jumpPower, int numJumps,
                                    float duration, bool snapping = false);
std::shared_ptr<Tweener<Color>> DOColor(ui::Graphic& graphic, Color endValue, float duration);
std::shared_ptr<Tweener<float>> DOFade(ui::Graphic& graphic, float endAlpha, float duration);
std::shared_ptr<Tweener<float>> DOFloat(Material& material, float endValue, const std::string& property,
                                        float duration);
std::shared_ptr<Tweener<Color>> DOColor(Material& material, Color endValue, const std::string& property,
                                        float duration);
std::shared_ptr<Tweener<Vector4>> DOVector(Material& material, Vector4 endValue, const std::string& property,
                                           float duration);

// The world rotation of a transform as Euler angles (the sum down its parents).
Vector3 WorldEulerAngles(const Transform& transform);

}  // namespace engine::tween
