/*
 * Keeps a material's properties in three maps, one per value type, so one name can hold a float, a
 * vector and a texture at once. Colours live in the vector map, and the getters look up without
 * inserting, so reading a property never makes HasProperty true.
 */
#include "engine/Material.h"

namespace engine {

std::shared_ptr<Material> Material::Create(std::string shaderName) {
  return std::make_shared<Material>(std::move(shaderName));
}

std::shared_ptr<Material> Material::CopyOf(const Material& other) {
  auto copy = Create(other.shaderName_);
  copy->set_name(other.name());
  copy->floats_ = other.floats_;
  copy->vectors_ = other.vectors_;
  // Copies the pointers, not the pictures: both materials then refer to the same Texture2D
  // objects.
  copy->textures_ = other.textures_;
  return copy;
}

Material::Material(std::string shaderName) : shaderName_(std::move(shaderName)) {}

float Material::GetFloat(const std::string& property) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? 0.0f : it->second;
}

Vector4 Material::GetVector(const std::string& property) const {
  auto it = vectors_.find(property);
  return it == vectors_.end() ? Vector4{} : it->second;
}

Color Material::GetColor(const std::string& property) const {
  auto it = vectors_.find(property);
  // All four parts are given because a default Color has alpha 1, and an unset colour must read as
  // zero.
  if (it == vectors_.end()) return {0, 0, 0, 0};
  return {it->second.x, it->second.y, it->second.z, it->second.w};
}

std::shared_ptr<Texture2D> Material::GetTexture(const std::string& property) const {
  auto it = textures_.find(property);
  return it == textures_.end() ? nullptr : it->second;
}

bool Material::HasProperty(const std::string& property) const {
  return floats_.count(property) || vectors_.count(property) || textures_.count(property);
}

}  // namespace engine
