#pragma once

#include <string_view>

namespace engine::render {

// The engine's built-in shaders, by the shader names materials carry. Every
// shader gets the vertex position in screen pixels (v_position), the vertex
// colour with the canvas-group alpha in it (v_color), both texture coordinates,
// the texture (u_texture) and its mip-map bias (u_mipBias). A uniform whose
// name starts with "_" is a material property: floats and vectors are set
// from the material's property of that name at every draw.
struct ShaderSource {
  std::string_view name;
  const char* fragment;
};

class BuiltinShaders {
 public:
  // "UI/Default": texture times vertex colour.
  static constexpr std::string_view kDefault = "UI/Default";
  // "UI/Spotlight": the default look with a round hole of radius "_Radius"
  // (pixels) around "_Center" (x and y in pixels, as mesh positions), soft
  // over its last 4 pixels; a radius of 0 covers everything.
  static constexpr std::string_view kSpotlight = "UI/Spotlight";
  // "Engine/Copy": texture times vertex colour, every fragment kept (the
  // default drops fully transparent ones); with blending off it copies texels.
  static constexpr std::string_view kCopy = "Engine/Copy";

  static const char* VertexShader();
  // The shader of that name, or nullptr for a name that is not built in.
  static const ShaderSource* Find(std::string_view name);
};

}  // namespace engine::render
