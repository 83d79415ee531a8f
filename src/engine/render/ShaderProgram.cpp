/*
 * Compiles and links one shader program and feeds its uniforms. The constructor looks up the
 * engine's own uniforms and lists the material properties the shader uses, so ApplyMaterial can
 * later fill them by name without asking OpenGL again. Use must come before the setters and
 * ApplyMaterial, since they write to whichever program is current.
 */
#include "engine/render/ShaderProgram.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "engine/Material.h"
#include "engine/render/RenderContext.h"

namespace engine::render {
namespace {

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length includes the closing zero and may be 0; at least one byte keeps the buffer
  // valid, and returning c_str() drops the zeros at the end.
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  return log.c_str();
}

GLuint Compile(GLenum kind, const char* source, std::string_view program) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    // The log belongs to the shader object, so it is read before the shader is deleted.
    std::string log = ShaderLog(shader);
    glDeleteShader(shader);
    throw RenderError("shader \"" + std::string(program) + "\": the " +
                      (kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader does not compile: " + log);
  }
  return shader;
}

}  // namespace

ShaderProgram::ShaderProgram(std::string_view name, const char* vertexSource, const char* fragmentSource)
    : name_(name) {
  GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource, name);
  GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource, name);
  program_ = glCreateProgram();
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  glLinkProgram(program_);
  // An attached shader is only marked for deletion here and goes away together with the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[1024] = {};
    glGetProgramInfoLog(program_, sizeof log, nullptr, log);
    glDeleteProgram(program_);
    throw RenderError("shader \"" + name_ + "\" does not link: " + log);
  }
  // A uniform the shader does not use gets location -1, which glUniform calls ignore, so a shader
  // may leave these out.
  screenSize_ = glGetUniformLocation(program_, "u_screenSize");
  texture_ = glGetUniformLocation(program_, "u_texture");
  mipBias_ = glGetUniformLocation(program_, "u_mipBias");
  glUseProgram(program_);
  // The sampler reads texture unit 0, the unit Renderer makes active before it binds textures.
  glUniform1i(texture_, 0);
  FindProperties();
}

ShaderProgram::~ShaderProgram() { glDeleteProgram(program_); }

void ShaderProgram::FindProperties() {
  GLint count = 0;
  glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[128] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program_, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    // A leading underscore marks a material property; names such as u_texture are set elsewhere
    // and skipped.
    if (name[0] != '_') continue;
    // ApplyMaterial can fill only floats and float vectors, so samplers, integers and matrices are
    // left out.
    if (type != GL_FLOAT && type != GL_FLOAT_VEC2 && type != GL_FLOAT_VEC3 && type != GL_FLOAT_VEC4) continue;
    properties_.push_back({name, type, glGetUniformLocation(program_, name)});
  }
}

void ShaderProgram::Use() const { glUseProgram(program_); }

void ShaderProgram::SetScreenSize(float width, float height) const { glUniform2f(screenSize_, width, height); }

void ShaderProgram::SetMipBias(float bias) const { glUniform1f(mipBias_, bias); }

void ShaderProgram::ApplyMaterial(const Material* material) const {
  // Uniforms keep their values between draws, so each listed property is written every time.
  // Without a material they become 0, or the previous material's values would show through.
  for (const auto& property : properties_) {
    if (property.type == GL_FLOAT) {
      glUniform1f(property.location, material ? material->GetFloat(property.name) : 0.0f);
      continue;
    }
    // Vectors are fetched with four components and cut to the uniform's size: a vec2 takes x and y
    // of (1, 2, 3, 4).
    Vector4 v = material ? material->GetVector(property.name) : Vector4{};
    if (property.type == GL_FLOAT_VEC2)
      glUniform2f(property.location, v.x, v.y);
    else if (property.type == GL_FLOAT_VEC3)
      glUniform3f(property.location, v.x, v.y, v.z);
    else
      glUniform4f(property.location, v.x, v.y, v.z, v.w);
  }
}

}  // namespace engine::render
