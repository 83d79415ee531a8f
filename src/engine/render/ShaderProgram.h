#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Material;
}

namespace engine::render {

// A linked GL program of the vertex shader and one fragment shader, with the
// locations of the renderer's uniforms and of its material properties.
// Throws RenderError with the compiler's log when it does not build.
class ShaderProgram {
 public:
  ShaderProgram(std::string_view name, const char* vertexSource, const char* fragmentSource);
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  void Use() const;
  void SetScreenSize(float width, float height) const;
  void SetMipBias(float bias) const;
  // Sets every material property uniform from material (zero for none).
  void ApplyMaterial(const Material* material) const;
  bool HasMaterialProperties() const { return !properties_.empty(); }

 private:
  struct Property {
    std::string name;
    unsigned type;  // GLenum: GL_FLOAT, GL_FLOAT_VEC2..4
    int location;
  };
  void FindProperties();

  std::string name_;
  unsigned program_ = 0;
  int screenSize_ = -1, texture_ = -1, mipBias_ = -1;
  std::vector<Property> properties_;
};

}  // namespace engine::render
