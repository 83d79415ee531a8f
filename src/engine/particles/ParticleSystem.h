#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Material;
class Texture2D;

// A value that is a constant or, when twoConstants, uniformly random between
// two constants (drawn for each particle).
struct MinMaxValue {
  float min = 0;
  float max = 0;
  bool twoConstants = false;
  MinMaxValue() = default;
  MinMaxValue(float constant) : min(constant), max(constant) {}  // NOLINT: a constant converts
  MinMaxValue(float low, float high) : min(low), max(high), twoConstants(true) {}
};

// A colour that is a constant or random between two (per channel, one mix).
struct MinMaxColor {
  Color min{1, 1, 1, 1};
  Color max{1, 1, 1, 1};
  bool twoConstants = false;
};

// Emits, moves and draws particles on the frame loop: each lives its start
// lifetime, leaves the emitter's shape at its start speed, falls with gravity,
// and is drawn as a quad facing the viewer (its rotation about z), sized and
// coloured by its start values times the over-lifetime ramps, optionally
// showing one tile of a texture sheet. Emission is a rate per second plus
// bursts at set times of each cycle of duration seconds; a looping system
// starts the next cycle, another one stops emitting and stops once its last
// particle has died. The random source is seeded (randomSeed) so that a run
// is reproducible. Particles live in this graphic's local space and are
// drawn through the canvas it lies in, or in the scene (in screen pixels,
// beneath the canvases) when it lies in none.
class ParticleSystem : public ui::Graphic {
 public:
  enum class ShapeType { Point = 0, Circle = 1, Cone = 2, Box = 3 };
  struct Burst {
    float time = 0;
    int count = 0;
  };
  struct Shape {
    ShapeType type = ShapeType::Point;
    float radius = 1;   // circle and cone base
    float angle = 25;   // cone half angle, degrees from straight up
    Vector2 box{1, 1};  // box size
  };
  struct Particle {
    Vector2 position;
    Vector2 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;
    float rotation = 0;  // degrees
    Color color{1, 1, 1, 1};
  };

  float duration = 5;
  bool loop = true;
  MinMaxValue startDelay{0};
  MinMaxValue startLifetime{5};
  MinMaxValue startSpeed{5};
  MinMaxValue startSize{1};
  MinMaxValue startRotation{0};
  MinMaxColor startColor;
  float gravityModifier = 0;  // units per second squared, downwards
  int maxParticles = 1000;
  float rateOverTime = 10;
  std::vector<Burst> bursts;
  Shape shape;
  // Multipliers at birth and at death, linear in between.
  bool sizeOverLifetime = false;
  float sizeAtStart = 1, sizeAtEnd = 1;
  bool colorOverLifetime = false;
  Color colorAtStart{1, 1, 1, 1}, colorAtEnd{1, 1, 1, 1};
  // Texture sheet: tilesX x tilesY frames, played cycles times over a life.
  bool textureSheetAnimation = false;
  int tilesX = 1, tilesY = 1;
  float cycles = 1;
  bool playOnAwake = true;
  std::uint32_t randomSeed = 0;

  std::shared_ptr<Texture2D> texture;
  std::shared_ptr<Texture2D> mainTexture() const override { return texture; }
  // Gives the system its own copy of material, named "<name> (Instance)".
  void set_sharedMaterial(const std::shared_ptr<Material>& material);

  void Play();
  // Stops emitting; living particles finish their lives.
  void Stop();
  void Clear() { particles_.clear(); }
  // Advances the simulation by seconds (the frame loop calls it with the frame's game time).
  void Simulate(float seconds);
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Seconds into the current cycle (after the start delay).
  float time() const { return time_; }
  // The start delay this play drew.
  float currentStartDelay() const { return delay_; }

  // Outside a canvas it is drawn in the scene, facing the viewer.
  bool drawnInScene() const override { return true; }

  void Awake() override;
  void Update() override;

  // Registers "ParticleSystem" for scene templates.
  static void RegisterComponentType();

 protected:
  void OnPopulateMesh(ui::VertexHelper& vh, const Rect& rect) override;

 private:
  float Draw(const MinMaxValue& value);
  Color Draw(const MinMaxColor& value);
  void Emit(int count);
  void EmitForStep(float from, float to);
  void Move(float seconds);

  std::vector<Particle> particles_;
  std::mt19937 random_;
  bool playing_ = false;
  bool emitting_ = false;
  float delay_ = 0;
  float delayLeft_ = 0;
  float time_ = 0;
  float emitDebt_ = 0;
};

}  // namespace engine
