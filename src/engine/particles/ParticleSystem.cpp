/*
 * Simulates particles on the CPU and turns the living ones into quads. Update feeds the frame's
 * game time to Simulate, which moves the existing particles, uses up the start delay and then
 * walks through the cycle, emitting as it goes; OnPopulateMesh later reads the same particle list.
 * Play resets the run and reads the seed, the start delay and the particle limit, so these must be
 * set before it is called. All random numbers come from one generator, so the order of the draws
 * is part of what a seed reproduces.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"

namespace engine {
namespace {

// Radians per degree: settings are kept in degrees and multiplied by this just before a sine or
// cosine.
constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// Does not clamp t; both callers pass a value from 0 to 1.
Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// As vertices carry colours (rounded to the nearest step), without a library call per channel.
Color32 ToByteColor(Color c) {
  // The clamp comes before the cast because converting an out-of-range float to a byte is
  // undefined. Adding 0.5 makes the truncation round: 0.5 gives 127.5 + 0.5 = 128, and 1 gives
  // 255.5, cut to 255.
  auto byte = [](float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

}  // namespace

void ParticleSystem::set_sharedMaterial(const std::shared_ptr<Material>& material) {
  if (!material) {
    set_material(nullptr);
    return;
  }
  auto instance = Material::CopyOf(*material);
  instance->set_name(material->name() + " (Instance)");
  set_material(std::move(instance));
}

// A constant uses up no random number, so turning a setting into a range shifts all later draws of
// the same seed. The bounds are sorted because the distribution requires low <= high; a range
// written as 2 to 1 works like 1 to 2.
float ParticleSystem::Draw(const MinMaxValue& value) {
  if (!value.twoConstants) return value.min;
  return std::uniform_real_distribution<float>(std::min(value.min, value.max), std::max(value.min, value.max))(random_);
}

// One mix factor serves all four channels, so the result lies on the straight line between the two
// colours: halfway from red to blue is (0.5, 0, 0.5).
Color ParticleSystem::Draw(const MinMaxColor& value) {
  if (!value.twoConstants) return value.min;
  return Lerp(value.min, value.max, std::uniform_real_distribution<float>(0, 1)(random_));
}

void ParticleSystem::Awake() {
  set_raycastTarget(false);
  if (playOnAwake) Play();
}

// Restarts from nothing, even in mid-run. The seed is set before the delay is drawn, so a random
// delay is the first number of the sequence and repeats with it.
void ParticleSystem::Play() {
  random_.seed(randomSeed);
  particles_.clear();
  // A negative limit would turn into a huge size in the cast, so it counts as 0.
  particles_.reserve(static_cast<std::size_t>(std::max(maxParticles, 0)));
  delay_ = delayLeft_ = std::max(0.0f, Draw(startDelay));
  time_ = 0;
  emitDebt_ = 0;
  playing_ = emitting_ = true;
}

// playing_ stays set so that Simulate keeps moving the living particles; it clears the flag itself
// once none are left.
void ParticleSystem::Stop() { emitting_ = false; }

void ParticleSystem::Update() {
  if (!playing_) return;
  Simulate(static_cast<float>(Time::deltaTime()));
  SetVerticesDirty();
}

void ParticleSystem::Simulate(float seconds) {
  if (!playing_ || seconds <= 0) return;
  // Moving comes before emitting, so a particle born in this call ends it at age 0 on the
  // emitter's shape, wherever in the step it was due.
  Move(seconds);
  if (delayLeft_ > 0) {
    // Only the time the delay leaves over goes to emission: with 0.3 s of delay left, a step of
    // 0.5 s emits for 0.2 s.
    float waited = std::min(delayLeft_, seconds);
    delayLeft_ -= waited;
    seconds -= waited;
    if (seconds <= 0) return;
  }
  // Splits the time at cycle ends so that each part sees the right bursts. With a looping duration
  // of 5, time_ at 4.8 and 0.5 s to go, it emits for 4.8 to 5, wraps to 0 and emits for 0 to 0.3.
  while (emitting_ && seconds > 0) {
    float step = std::min(seconds, duration - time_);
    EmitForStep(time_, time_ + step);
    time_ += step;
    seconds -= step;
    // A step that lands exactly on the end does not leave here, so the cycle is closed in the same
    // call.
    if (time_ < duration) break;
    if (loop) {
      time_ = 0;
    } else {
      emitting_ = false;
    }
  }
  if (!emitting_ && particles_.empty()) playing_ = false;
}

// The fraction of a particle that a step earns is carried to the next: at a rate of 10, a step of
// 0.25 s earns 2.5, emits 2 and keeps 0.5, and the next one emits 3.
void ParticleSystem::EmitForStep(float from, float to) {
  emitDebt_ += rateOverTime * (to - from);
  auto due = static_cast<int>(std::floor(emitDebt_));
  emitDebt_ -= static_cast<float>(due);
  // The window includes its start but not its end, so a burst on the border of two steps fires
  // once. The cycle's last step also takes bursts at exactly duration, which no later step would
  // reach.
  for (const Burst& burst : bursts)
    if (burst.time >= from && (burst.time < to || (to >= duration && burst.time <= duration))) due += burst.count;
  Emit(due);
}

// Particles beyond the limit are dropped, not postponed: with a limit of 200 and 195 alive, a
// count of 10 adds 5.
void ParticleSystem::Emit(int count) {
  int room = std::max(0, maxParticles - particleCount());
  for (int i = 0; i < std::min(count, room); ++i) {
    Particle p;
    Vector2 direction{0, 1};
    switch (shape.type) {
      case ShapeType::Point: {
        float angle = std::uniform_real_distribution<float>(0, 360)(random_) * kDegrees;
        direction = {std::cos(angle), std::sin(angle)};
        break;
      }
      case ShapeType::Circle: {
        float angle = std::uniform_real_distribution<float>(0, 360)(random_) * kDegrees;
        direction = {std::cos(angle), std::sin(angle)};
        // The square root spreads the points evenly over the disc; without it they would crowd at
        // the centre. A draw of 0.25 gives half the radius, and the inner half holds a quarter of
        // the area.
        p.position = direction * (shape.radius * std::sqrt(std::uniform_real_distribution<float>(0, 1)(random_)));
        break;
      }
      case ShapeType::Cone: {
        // The angle is measured from straight up, hence sine for x and cosine for y: 0 gives (0,
        // 1), and a positive spread leans left.
        float spread = std::uniform_real_distribution<float>(-shape.angle, shape.angle)(random_) * kDegrees;
        direction = {-std::sin(spread), std::cos(spread)};
        p.position = {std::uniform_real_distribution<float>(-shape.radius, shape.radius)(random_), 0};
        break;
      }
      // The direction stays straight up. The braces fix the order of the two draws, x before y.
      case ShapeType::Box:
        p.position = {std::uniform_real_distribution<float>(-0.5f, 0.5f)(random_) * shape.box.x,
                      std::uniform_real_distribution<float>(-0.5f, 0.5f)(random_) * shape.box.y};
        break;
    }
    p.velocity = direction * Draw(startSpeed);
    // The lower bound keeps the division by lifetime in OnPopulateMesh from dividing by zero.
    p.lifetime = std::max(Draw(startLifetime), 1e-4f);
    p.size = Draw(startSize);
    p.rotation = Draw(startRotation);
    p.color = Draw(startColor);
    particles_.push_back(p);
  }
}

// Speed changes before position, so the path depends slightly on the step: from rest, gravity 100
// over 0.1 s gives a speed of -10 and a move of -1. Removing the dead keeps the others in order of
// birth, which is also the order of their quads.
void ParticleSystem::Move(float seconds) {
  float fall = gravityModifier * seconds;
  for (Particle& p : particles_) {
    p.age += seconds;
    p.velocity.y -= fall;
    p.position = p.position + p.velocity * seconds;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

void ParticleSystem::OnPopulateMesh(ui::VertexHelper& vh, const Rect& /*rect*/) {
  vh.Clear();
  Color tint = color();
  int tiles = std::max(1, tilesX) * std::max(1, tilesY);
  for (const Particle& p : particles_) {
    float life = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    float size = p.size * (sizeOverLifetime ? sizeAtStart + (sizeAtEnd - sizeAtStart) * life : 1.0f);
    Color c = Multiply(Multiply(p.color, tint), colorOverLifetime ? Lerp(colorAtStart, colorAtEnd, life) : Color{1, 1, 1, 1});
    Rect uv{0, 0, 1, 1};
    if (textureSheetAnimation) {
      // The remainder wraps later cycles back to the first tile. On a 4 x 2 sheet with 2 cycles,
      // life 0.75 gives 12 % 8 = 4, the first tile of the lower row.
      int frame = static_cast<int>(std::floor(life * cycles * static_cast<float>(tiles))) % tiles;
      float w = 1.0f / static_cast<float>(std::max(1, tilesX)), h = 1.0f / static_cast<float>(std::max(1, tilesY));
      // Frames run left to right from the top row down.
      uv = {w * static_cast<float>(frame % std::max(1, tilesX)),
            1 - h * static_cast<float>(frame / std::max(1, tilesX) + 1), w, h};
    }
    float half = size * 0.5f;
    float cosR = std::cos(p.rotation * kDegrees), sinR = std::sin(p.rotation * kDegrees);
    // Turns a corner about the particle's centre, then adds the position: at 90 degrees (4, 4)
    // becomes (-4, 4).
    auto corner = [&](float x, float y) {
      return Vector3{p.position.x + x * cosR - y * sinR, p.position.y + x * sinR + y * cosR, 0};
    };
    Color32 c32 = ToByteColor(c);
    const std::array<ui::UIVertex, 4> quad{{{corner(-half, -half), c32, {uv.x, uv.y}, {}},
                                            {corner(-half, half), c32, {uv.x, uv.y + uv.height}, {}},
                                            {corner(half, half), c32, {uv.x + uv.width, uv.y + uv.height}, {}},
                                            {corner(half, -half), c32, {uv.x + uv.width, uv.y}, {}}}};
    vh.AddUIVertexQuad(quad);
  }
}

namespace {

// Only a missing property takes the fallback. One of another shape, such as three numbers or null,
// throws, so a mistake in a template does not pass unnoticed.
MinMaxValue ValueProperty(const nlohmann::json& properties, const char* name, float fallback) {
  auto found = properties.find(name);
  if (found == properties.end()) return MinMaxValue(fallback);
  if (found->is_array() && found->size() == 2 && (*found)[0].is_number() && (*found)[1].is_number())
    return MinMaxValue((*found)[0].get<float>(), (*found)[1].get<float>());
  if (found->is_number()) return MinMaxValue(found->get<float>());
  throw std::runtime_error(std::string("ParticleSystem: \"") + name + "\" must be a number or two numbers");
}

float FloatProperty(const nlohmann::json& properties, const char* name, float fallback) {
  auto found = properties.find(name);
  if (found == properties.end()) return fallback;
  if (!found->is_number()) throw std::runtime_error(std::string("ParticleSystem: \"") + name + "\" must be a number");
  return found->get<float>();
}

}  // namespace

// {"type": "ParticleSystem", "duration": 2, "loop": false, "startDelay": 0.5,
//  "startLifetime": [1, 2], "startSpeed": 50, "startSize": 8, "startRotation": [0, 360],
//  "gravity": 100, "rate": 20, "bursts": [[0, 10]], "maxParticles": 200, "seed": 7,
//  "shape": "cone", "radius": 5, "angle": 25}
void ParticleSystem::RegisterComponentType() {
  ComponentRegistry::Register("ParticleSystem", [](GameObject& object, const nlohmann::json& properties) {
    auto* system = object.AddComponent<ParticleSystem>();
    system->duration = FloatProperty(properties, "duration", system->duration);
    system->loop = properties.value("loop", system->loop);
    system->startDelay = ValueProperty(properties, "startDelay", 0);
    system->startLifetime = ValueProperty(properties, "startLifetime", 5);
    system->startSpeed = ValueProperty(properties, "startSpeed", 5);
    system->startSize = ValueProperty(properties, "startSize", 1);
    system->startRotation = ValueProperty(properties, "startRotation", 0);
    system->gravityModifier = FloatProperty(properties, "gravity", 0);
    system->rateOverTime = FloatProperty(properties, "rate", system->rateOverTime);
    system->maxParticles = ComponentRegistry::IntProperty(properties, "maxParticles", system->maxParticles);
    system->randomSeed = static_cast<std::uint32_t>(ComponentRegistry::IntProperty(properties, "seed", 0));
    // Bursts are read leniently: an entry that is not a pair of numbers is skipped, and a negative
    // count becomes 0.
    if (auto bursts = properties.find("bursts"); bursts != properties.end() && bursts->is_array())
      for (const auto& burst : *bursts)
        if (burst.is_array() && burst.size() == 2 && burst[0].is_number() && burst[1].is_number())
          system->bursts.push_back({burst[0].get<float>(), std::clamp(burst[1].get<int>(), 0, 1 << 20)});
    std::string shape = properties.value("shape", std::string("point"));
    system->shape.type = shape == "circle" ? ShapeType::Circle
                         : shape == "cone" ? ShapeType::Cone
                         : shape == "box"  ? ShapeType::Box
                                           : ShapeType::Point;
    system->shape.radius = FloatProperty(properties, "radius", system->shape.radius);
    system->shape.angle = FloatProperty(properties, "angle", system->shape.angle);
    // Comes last because it reads the delay, seed and limit set above; it runs whatever
    // playOnAwake says.
    system->Play();
  });
}

}  // namespace engine
