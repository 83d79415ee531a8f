/*
 * Gives the animated value types one shared set of operations, Lerp, Add and Snap, so generic
 * tween code can call them by overload. The compound versions work component by component, mostly
 * through the float ones.
 */
#pragma once

#include <cmath>

#include "engine/Math.h"

namespace engine::tween {

// Arithmetic on the value types a tweener animates.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// Like the float version, this does not clamp t, so an ease that overshoots carries the value past
// its end: from 0 to 10 at 1.1 gives 11.
inline Vector2 Lerp(Vector2 a, Vector2 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)}; }
inline Vector3 Lerp(Vector3 a, Vector3 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)}; }
inline Vector4 Lerp(Vector4 a, Vector4 b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t), Lerp(a.w, b.w, t)};
}
inline Color Lerp(Color a, Color b, float t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)}; }
inline Rect Lerp(Rect a, Rect b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.width, b.width, t), Lerp(a.height, b.height, t)};
}

inline float Add(float a, float b) { return a + b; }
inline Vector2 Add(Vector2 a, Vector2 b) { return a + b; }
inline Vector3 Add(Vector3 a, Vector3 b) { return a + b; }
inline Vector4 Add(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
// Sums are not limited to 1: 0.8 plus 0.5 stays 1.3.
inline Color Add(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline Rect Add(Rect a, Rect b) { return {a.x + b.x, a.y + b.y, a.width + b.width, a.height + b.height}; }

// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
inline float Snap(float v) { return std::round(v); }
inline Vector2 Snap(Vector2 v) { return {Snap(v.x), Snap(v.y)}; }
inline Vector3 Snap(Vector3 v) { return {Snap(v.x), Snap(v.y), Snap(v.z)}; }
inline Vector4 Snap(Vector4 v) { return {Snap(v.x), Snap(v.y), Snap(v.z), Snap(v.w)}; }
inline Color Snap(Color v) { return v; }  // colours are not whole numbers
inline Rect Snap(Rect v) { return {Snap(v.x), Snap(v.y), Snap(v.width), Snap(v.height)}; }

}  // namespace engine::tween
