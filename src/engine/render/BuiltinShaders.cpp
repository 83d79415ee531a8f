/*
 * Holds the GLSL ES sources of the built-in shaders and finds them by name. One vertex shader
 * serves all the fragment shaders, so their inputs must match its outputs in name and type. A new
 * shader needs a fragment source and an entry in the table that Find searches.
 */
#include "engine/render/BuiltinShaders.h"

#include <array>

namespace engine::render {
namespace {

// The version directive follows the opening parenthesis directly because it must be the first
// thing in the source. Pixels become clip coordinates from -1 to 1: on a screen 1280 wide, x = 320
// gives 320 / 1280 * 2 - 1 = -0.5.
constexpr const char* kVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv0;
layout(location = 3) in vec2 a_uv1;
uniform vec2 u_screenSize;
out vec2 v_position;
out vec4 v_color;
out vec2 v_uv0;
out vec2 v_uv1;
void main() {
  v_position = a_position.xy;
  v_color = a_color;
  v_uv0 = a_uv0;
  v_uv1 = a_uv1;
  gl_Position = vec4(a_position.xy / u_screenSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Fully transparent fragments are dropped, so that a mask's stencil follows
// its picture's shape.
constexpr const char* kDefaultFragment = R"(#version 300 es
precision highp float;
in vec2 v_position;
in vec4 v_color;
in vec2 v_uv0;
in vec2 v_uv1;
uniform sampler2D u_texture;
uniform float u_mipBias;
out vec4 fragColor;
void main() {
  vec4 color = texture(u_texture, v_uv0, u_mipBias) * v_color;
  if (color.a < 0.001) discard;
  fragColor = color;
}
)";

// With a radius of 100, alpha is 0 up to a distance of 96, half at 98 and unchanged from 100 on.
constexpr const char* kSpotlightFragment = R"(#version 300 es
precision highp float;
in vec2 v_position;
in vec4 v_color;
in vec2 v_uv0;
in vec2 v_uv1;
uniform sampler2D u_texture;
uniform float u_mipBias;
uniform vec4 _Center;
uniform float _Radius;
out vec4 fragColor;
void main() {
  vec4 color = texture(u_texture, v_uv0, u_mipBias) * v_color;
  float distanceToCenter = distance(v_position, _Center.xy);
  color.a *= smoothstep(_Radius - 4.0, _Radius, distanceToCenter);
  if (color.a < 0.001) discard;
  fragColor = color;
}
)";

constexpr const char* kCopyFragment = R"(#version 300 es
precision highp float;
in vec2 v_position;
in vec4 v_color;
in vec2 v_uv0;
in vec2 v_uv1;
uniform sampler2D u_texture;
uniform float u_mipBias;
out vec4 fragColor;
void main() {
  fragColor = texture(u_texture, v_uv0, u_mipBias) * v_color;
}
)";

constexpr std::array kShaders = {
    ShaderSource{BuiltinShaders::kDefault, kDefaultFragment},
    ShaderSource{BuiltinShaders::kSpotlight, kSpotlightFragment},
    ShaderSource{BuiltinShaders::kCopy, kCopyFragment},
};

}  // namespace

const char* BuiltinShaders::VertexShader() { return kVertex; }

// The name must match exactly, including case. The pointer leads into the static table, so it
// stays valid for the whole run.
const ShaderSource* BuiltinShaders::Find(std::string_view name) {
  for (const auto& shader : kShaders)
    if (shader.name == name) return &shader;
  return nullptr;
}

}  // namespace engine::render
