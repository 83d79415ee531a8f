// What scripts see of a particle system: playing and stopping it, and the
// settings of its main module. A start value set from a script is a constant;
// a random range comes from the effect's template.
#include "engine/particles/ParticleSystem.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"

namespace qz {

using engine::MinMaxValue;
using engine::ParticleSystem;

namespace {

template <class Builder>
void StartValue(Builder& builder, const char* name, MinMaxValue ParticleSystem::*field) {
  // The constant, or the upper end of a random range.
  builder.Property(name, [field](const ParticleSystem& p) { return (p.*field).max; },
                   [field](ParticleSystem& p, float value) { p.*field = MinMaxValue(value); });
}

}  // namespace

void RegisterParticleSystemBindings(BindingRegistry& registry) {
  auto system = registry.Class<ParticleSystem, engine::ui::Graphic>("Engine.ParticleSystem");
  system.Method("Play", &ParticleSystem::Play)
      .Method("Stop", &ParticleSystem::Stop)
      .Method("Clear", &ParticleSystem::Clear)
      .Method("Simulate", &ParticleSystem::Simulate)
      .Property("isPlaying", &ParticleSystem::isPlaying)
      .Property("isEmitting", &ParticleSystem::isEmitting)
      .Property("particleCount", &ParticleSystem::particleCount)
      .Property("time", &ParticleSystem::time)
      .Field("duration", &ParticleSystem::duration, Access::ReadWrite)
      .Field("loop", &ParticleSystem::loop, Access::ReadWrite)
      .Field("gravityModifier", &ParticleSystem::gravityModifier, Access::ReadWrite)
      .Field("maxParticles", &ParticleSystem::maxParticles, Access::ReadWrite)
      .Field("rateOverTime", &ParticleSystem::rateOverTime, Access::ReadWrite)
      .Field("playOnAwake", &ParticleSystem::playOnAwake, Access::ReadWrite)
      .Field("randomSeed", &ParticleSystem::randomSeed, Access::ReadWrite)
      .Property("startColor", [](const ParticleSystem& p) { return p.startColor.max; },
                [](ParticleSystem& p, engine::Color color) { p.startColor = {color, color, false}; });
  StartValue(system, "startDelay", &ParticleSystem::startDelay);
  StartValue(system, "startLifetime", &ParticleSystem::startLifetime);
  StartValue(system, "startSpeed", &ParticleSystem::startSpeed);
  StartValue(system, "startSize", &ParticleSystem::startSize);
  StartValue(system, "startRotation", &ParticleSystem::startRotation);
  ComponentTypes::Register<ParticleSystem>("Engine.ParticleSystem");
}

}  // namespace qz
