#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class Texture2D;

// A shader name with named float, vector and texture properties. Reading a
// property that was never set gives zero (or none).
class Material : public Object {
 public:
  static std::shared_ptr<Material> Create(std::string shaderName = "UI/Default");
  // A new material with the same shader and properties.
  static std::shared_ptr<Material> CopyOf(const Material& other);
  explicit Material(std::string shaderName);

  const std::string& shaderName() const { return shaderName_; }

  void SetFloat(const std::string& property, float value) { floats_[property] = value; }
  float GetFloat(const std::string& property) const;
  void SetVector(const std::string& property, Vector4 value) { vectors_[property] = value; }
  Vector4 GetVector(const std::string& property) const;
  void SetColor(const std::string& property, Color color) { SetVector(property, {color.r, color.g, color.b, color.a}); }
  Color GetColor(const std::string& property) const;
  void SetTexture(const std::string& property, std::shared_ptr<Texture2D> texture) { textures_[property] = std::move(texture); }
  std::shared_ptr<Texture2D> GetTexture(const std::string& property) const;
  bool HasProperty(const std::string& property) const;

  // "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void set_color(Color value) { SetColor("_Color", value); }
  std::shared_ptr<Texture2D> mainTexture() const { return GetTexture("_MainTex"); }
  void set_mainTexture(std::shared_ptr<Texture2D> texture) { SetTexture("_MainTex", std::move(texture)); }

 private:
  std::string shaderName_;
  std::map<std::string, float> floats_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, std::shared_ptr<Texture2D>> textures_;
};

}  // namespace engine
