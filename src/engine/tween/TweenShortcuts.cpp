/*
 * Builds ready-made tweens for transforms, graphics and materials. Plain values go through
 * Through, which wraps a getter and a setter; motions that need their own state go through
 * OnTransform, whose startup lambda records the start and whose render lambda computes each frame
 * from it. Both hold the object weakly and set it as the tween's target, so Advance kills the
 * tween once the object is gone. Rotations are handled as Euler angles summed over the parent
 * chain, so world and local angles differ by the parents' sum.
 */
#include "engine/tween/TweenShortcuts.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/Material.h"
#include "engine/Transform.h"
#include "engine/ui/Graphic.h"

namespace engine::tween {
namespace {

// Multiplying by this turns radians into degrees; dividing by it goes the other way.
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

template <class T>
std::weak_ptr<T> WeakOf(T& object) {
  // The object must already be owned by a shared_ptr, or shared_from_this throws.
  return std::static_pointer_cast<T>(object.shared_from_this());
}

// A getter and setter through a weakly held object: nothing happens once it is gone.
template <class O, class V, class Get, class Set>
std::shared_ptr<Tweener<V>> Through(O& object, V endValue, float duration, Get get, Set set) {
  std::weak_ptr<O> weak = WeakOf(object);
  auto tween = Tweens::To<V>(
      [weak, get] {
        auto o = weak.lock();
        // The getter must return something even when the object is gone, hence the default value.
        return o ? get(*o) : V{};
      },
      [weak, set](const V& value) {
        if (auto o = weak.lock()) set(*o, value);
      },
      endValue, duration);
  // Without a target the tween would keep running after the object died, with its setter doing
  // nothing.
  tween->SetTarget(weak);
  return tween;
}

// Returns an end angle at most half a turn from the start, possibly outside 0 to 360. From 350 to
// 10 the difference is -340, which becomes 20, so the result is 370 and interpolation crosses zero
// the short way.
float ShortestTurn(float from, float to) {
  float difference = std::fmod(to - from, 360.0f);
  if (difference > 180.0f) difference -= 360.0f;
  if (difference < -180.0f) difference += 360.0f;
  return from + difference;
}

Vector3 EndAngles(Vector3 start, Vector3 end, RotateMode mode) {
  switch (mode) {
    case RotateMode::Fast:
      return {ShortestTurn(start.x, end.x), ShortestTurn(start.y, end.y), ShortestTurn(start.z, end.z)};
    // The end is used as given, so going from 0 to 720 makes two full turns.
    case RotateMode::FastBeyond360: return end;
    case RotateMode::WorldAxisAdd:
    // Here the end is an amount to turn by, not an angle to reach.
    case RotateMode::LocalAxisAdd: return start + end;
  }
  return end;
}

// An action tween on a weakly held transform; its state lives in the lambdas.
template <class Startup, class Render>
std::shared_ptr<ActionTween> OnTransform(Transform& transform, float duration, Startup startup, Render render) {
  std::weak_ptr<Transform> weak = WeakOf(transform);
  auto tween = Tweens::Action(
      duration,
      [weak, startup] {
        if (auto t = weak.lock()) startup(*t);
      },
      [weak, render](float eased, float raw, int loop) {
        if (auto t = weak.lock()) render(*t, eased, raw, loop);
      });
  tween->SetTarget(weak);
  return tween;
}

// Zero for a transform without a parent, so its local and world angles are the same.
Vector3 ParentAngles(const Transform& t) { return t.parent() ? WorldEulerAngles(*t.parent()) : Vector3{}; }

std::shared_ptr<ActionTween> Rotate(Transform& transform, Vector3 endEuler, float duration, RotateMode mode,
                                    bool world) {
  struct Span {
    Vector3 from, to;
  };
  // Startup and render are separate lambdas, so the span is shared between them through a pointer;
  // a copy in each would leave render with an empty one.
  auto span = std::make_shared<Span>();
  return OnTransform(
      transform, duration,
      [span, endEuler, mode, world](Transform& t) {
        // Read when the tween starts, not when it is created, so changes made during the delay
        // count.
        span->from = t.localEulerAngles() + (world ? ParentAngles(t) : Vector3{});
        span->to = EndAngles(span->from, endEuler, mode);
      },
      [span, world](Transform& t, float eased, float, int) {
        Vector3 angles = Lerp(span->from, span->to, eased);
        // The parents' angles are read again each frame, so the world angle holds even while a
        // parent turns. With a parent at 90 and a world angle of 180, the local angle set is 90.
        t.set_localEulerAngles(world ? angles - ParentAngles(t) : angles);
      });
}

}  // namespace

Vector3 WorldEulerAngles(const Transform& transform) {
  Vector3 angles = transform.localEulerAngles();
  for (const Transform* up = transform.parent(); up != nullptr; up = up->parent()) angles = angles + up->localEulerAngles();
  return angles;
}

std::shared_ptr<Tweener<Vector3>> DOMove(Transform& transform, Vector3 endValue, float duration, bool snapping) {
  auto tween = Through(transform, endValue, duration, [](Transform& t) { return t.position(); },
                       [](Transform& t, const Vector3& v) { t.set_position(v); });
  tween->SetSnapping(snapping);
  return tween;
}

std::shared_ptr<Tweener<Vector3>> DOLocalMove(Transform& transform, Vector3 endValue, float duration,
                                             bool snapping) {
  auto tween = Through(transform, endValue, duration, [](Transform& t) { return t.localPosition(); },
                       [](Transform& t, const Vector3& v) { t.set_localPosition(v); });
  tween->SetSnapping(snapping);
  return tween;
}

std::shared_ptr<Tweener<Vector2>> DOAnchorPos(RectTransform& transform, Vector2 endValue, float duration,
                                             bool snapping) {
  auto tween = Through(transform, endValue, duration, [](RectTransform& t) { return t.anchoredPosition(); },
                       [](RectTransform& t, const Vector2& v) { t.set_anchoredPosition(v); });
  tween->SetSnapping(snapping);
  return tween;
}

std::shared_ptr<Tweener<Vector3>> DOScale(Transform& transform, Vector3 endValue, float duration) {
  return Through(transform, endValue, duration, [](Transform& t) { return t.localScale(); },
                 [](Transform& t, const Vector3& v) { t.set_localScale(v); });
}

std::shared_ptr<ActionTween> DORotate(Transform& transform, Vector3 endEuler, float duration, RotateMode mode) {
  // LocalAxisAdd works on local angles; the other modes work on world angles.
  return Rotate(transform, endEuler, duration, mode, mode != RotateMode::LocalAxisAdd);
}

std::shared_ptr<ActionTween> DOLocalRotate(Transform& transform, Vector3 endEuler, float duration, RotateMode mode) {
  // The parents' angles are left out here, so the end is relative to the parent.
  return Rotate(transform, endEuler, duration, mode, false);
}

namespace {

// The Euler angles (degrees) that turn the forward axis (0, 0, 1) towards
// direction: yaw about y, then pitch about x.
Vector3 FacingAngles(Vector3 direction) {
  // A direction of (1, 0, 0) gives a yaw of 90. A zero direction gives zero angles, as atan2
  // accepts two zeros.
  float yaw = std::atan2(direction.x, direction.z) * kDegrees;
  // The sign is turned round so that looking up is a negative pitch: (0, 1, 1) gives -45.
  float pitch = -std::atan2(direction.y, std::hypot(direction.x, direction.z)) * kDegrees;
  return {pitch, yaw, 0};
}

}  // namespace

std::shared_ptr<ActionTween> DOLookAt(Transform& transform, Vector3 towards, float duration,
                                      AxisConstraint constraint, Vector3 /*up*/) {
  struct Span {
    Vector3 from, to;
  };
  auto span = std::make_shared<Span>();
  return OnTransform(
      transform, duration,
      [span, towards, constraint](Transform& t) {
        span->from = WorldEulerAngles(t);
        // Worked out once at the start, so moving the transform during the tween does not change
        // the end angles.
        Vector3 facing = FacingAngles(towards - t.position());
        // The named axis is the one that turns; the other two keep their starting angles. None and
        // W let all three follow the facing direction.
        if (constraint == AxisConstraint::X) facing = {facing.x, span->from.y, span->from.z};
        if (constraint == AxisConstraint::Y) facing = {span->from.x, facing.y, span->from.z};
        if (constraint == AxisConstraint::Z) facing = {span->from.x, span->from.y, facing.z};
        // Takes the short way on each axis, so a start yaw of 350 and a facing yaw of 10 end at
        // 370.
        span->to = EndAngles(span->from, facing, RotateMode::Fast);
      },
      [span](Transform& t, float eased, float, int) {
        // The span holds world angles, so the parents' part is taken off before setting local
        // ones.
        t.set_localEulerAngles(Lerp(span->from, span->to, eased) - ParentAngles(t));
      });
}

std::shared_ptr<ActionTween> DOShakePosition(Transform& transform, float duration, Vector3 strength, int vibrato,
                                             float randomness, bool snapping, bool fadeOut) {
  struct Path {
    Vector3 origin;
    std::vector<Vector3> points;  // offsets, ending at zero
  };
  auto path = std::make_shared<Path>();
  // One generator with a fixed seed serves all shakes, so each shake also depends on how many
  // random numbers earlier ones drew.
  static std::minstd_rand random(20261224);
  auto build = [path, duration, strength, vibrato, randomness, fadeOut](Transform& t) {
    path->origin = t.localPosition();
    // A vibrato of 10 over 0.5 s gives 5 points. At least 2 are needed: one offset and the closing
    // zero.
    int count = std::max(2, static_cast<int>(static_cast<float>(vibrato) * duration));
    std::uniform_real_distribution<float> turn(-randomness, randomness);
    float angle = std::uniform_real_distribution<float>(0.0f, 360.0f)(random);
    path->points.clear();
    for (int i = 0; i < count - 1; ++i) {
      // With 5 points the offsets are scaled by 1, 0.8, 0.6 and 0.4 before the closing zero.
      float fade = fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(count) : 1.0f;
      float radians = angle / kDegrees;
      Vector3 direction{std::cos(radians), std::sin(radians), std::sin(2.0f * radians)};
      path->points.push_back({direction.x * strength.x * fade, direction.y * strength.y * fade,
                              direction.z * strength.z * fade});
      // Half a turn reverses the direction in x and y, and the random part bends it by up to
      // randomness degrees either way.
      angle += 180.0f + turn(random);
    }
    // The closing zero offset brings the transform back to its origin.
    path->points.push_back({});
  };
  auto tween = OnTransform(transform, duration, build, [path, snapping](Transform& t, float, float raw, int) {
    // The list stays empty until build has run, and the indexing below needs at least one point.
    if (path->points.empty()) return;
    float along = raw * static_cast<float>(path->points.size());
    // With 5 points, raw 0.5 gives 2.5, halfway along the leg from point 1 to point 2. At raw 1
    // the value is 5, one past the last index, so it is capped at 4.
    int index = std::min(static_cast<int>(along), static_cast<int>(path->points.size()) - 1);
    Vector3 from = index == 0 ? Vector3{} : path->points[static_cast<std::size_t>(index - 1)];
    Vector3 offset = Lerp(from, path->points[static_cast<std::size_t>(index)], along - static_cast<float>(index));
    // Sets the end exactly on the origin, free of rounding.
    if (raw >= 1.0f) offset = {};
    Vector3 position = path->origin + offset;
    t.set_localPosition(snapping ? Snap(position) : position);
  });
  tween->SetEase(Ease::Linear);
  return tween;
}

std::shared_ptr<ActionTween> DOJump(Transform& transform, Vector3 endValue, float jumpPower, int numJumps,
                                    float duration, bool snapping) {
  auto from = std::make_shared<Vector3>();
  // Zero or negative counts become one hop, so the move always has an arc.
  int jumps = std::max(1, numJumps);
  return OnTransform(
      transform, duration, [from](Transform& t) { *from = t.position(); },
      [from, endValue, jumpPower, jumps, snapping](Transform& t, float eased, float raw, int) {
        // The ease shapes the travel only. The hops use raw, so they all last equally long
        // whatever the ease.
        Vector3 position = Lerp(*from, endValue, eased);
        float hop = raw * static_cast<float>(jumps);
        float within = hop - std::floor(hop);
        if (raw >= 1.0f) within = 0;
        // A parabola that is zero at both ends of a hop and peaks at jumpPower in the middle: with
        // 2 jumps, raw 0.25 gives within 0.5 and a factor of 4 * 0.5 * 0.5 = 1.
        position.y += jumpPower * 4.0f * within * (1.0f - within);
        t.set_position(snapping ? Snap(position) : position);
      });
}

std::shared_ptr<Tweener<Color>> DOColor(ui::Graphic& graphic, Color endValue, float duration) {
  return Through(graphic, endValue, duration, [](ui::Graphic& g) { return g.color(); },
                 [](ui::Graphic& g, const Color& c) { g.set_color(c); });
}

std::shared_ptr<Tweener<float>> DOFade(ui::Graphic& graphic, float endAlpha, float duration) {
  return Through(graphic, endAlpha, duration, [](ui::Graphic& g) { return g.color().a; },
                 [](ui::Graphic& g, const float& a) {
                   // The colour is read afresh on each set and only its alpha replaced, so another
                   // tween may change red, green and blue at the same time.
                   Color c = g.color();
                   c.a = a;
                   g.set_color(c);
                 });
}

std::shared_ptr<Tweener<float>> DOFloat(Material& material, float endValue, const std::string& property,
                                        float duration) {
  // The property name is captured by value, because the lambdas outlive the caller's string.
  return Through(material, endValue, duration, [property](Material& m) { return m.GetFloat(property); },
                 [property](Material& m, const float& v) { m.SetFloat(property, v); });
}

std::shared_ptr<Tweener<Color>> DOColor(Material& material, Color endValue, const std::string& property,
                                        float duration) {
  return Through(material, endValue, duration, [property](Material& m) { return m.GetColor(property); },
                 [property](Material& m, const Color& v) { m.SetColor(property, v); });
}

std::shared_ptr<Tweener<Vector4>> DOVector(Material& material, Vector4 endValue, const std::string& property,
                                           float duration) {
  return Through(material, endValue, duration, [property](Material& m) { return m.GetVector(property); },
                 [property](Material& m, const Vector4& v) { m.SetVector(property, v); });
}

}  // namespace engine::tween
