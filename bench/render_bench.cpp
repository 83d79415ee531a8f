// The renderer against bare OpenGL ES in the same run, on the same headless
// context: a frame of 2,000 sprites of one atlas plus 300 label quads of a
// glyph atlas (the bare loop draws the same vertex arrays with one draw call
// per texture), and the upload of a 2048 x 2048 ETC2 texture (the bare side
// calls glCompressedTexImage2D with the same bytes).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/Texture2D.h"
#include "engine/render/HeadlessContext.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"

namespace {

using engine::Color32;
using engine::ui::UIMesh;
using engine::ui::UIVertex;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kSprites = 2000, kLabels = 300;

// Takes the work as a callable, so whatever the caller puts in the body, such as a closing
// glFinish, counts towards the returned seconds.
template <class Body>
double Seconds(Body body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The context is built on the first call and then shared by both benchmarks. Each makes it current
// before creating a renderer, texture name or shader, because GL calls need a current context.
engine::render::HeadlessContext& Context() {
  static engine::render::HeadlessContext context;
  return context;
}

// The alpha runs through 0 to 255 along each row, so blending and draw order affect the frame and
// a mistake in either can show in the pixel comparison. The casts wrap: at i = 40, i * 7 is 280
// and is stored as 24.
std::shared_ptr<engine::Texture2D> Atlas(int side, engine::TextureFormat format) {
  auto texture = engine::Texture2D::Create(side, side, format);
  std::vector<Color32> pixels(static_cast<std::size_t>(side) * side);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {static_cast<unsigned char>(i * 7), static_cast<unsigned char>(i / 5), 90,
                 static_cast<unsigned char>(i % 256)};
  texture->SetPixels32(pixels);
  texture->Apply();
  return texture;
}

// Position and uv move by the same fraction of their rectangles, so corner (1, 0) gets x + w and
// uv.x + uv.width. The two triangles share the diagonal from vertex 0 to vertex 2.
UIMesh QuadMesh(float x, float y, float w, float h, engine::Rect uv, Color32 colour) {
  UIMesh mesh;
  auto corner = [&](float dx, float dy) {
    UIVertex v;
    v.position = {x + dx * w, y + dy * h, 0};
    v.color = colour;
    v.uv0 = {uv.x + dx * uv.width, uv.y + dy * uv.height};
    return v;
  };
  mesh.vertices = {corner(0, 0), corner(0, 1), corner(1, 1), corner(1, 0)};
  mesh.indices = {0, 1, 2, 2, 3, 0};
  return mesh;
}

// The frame's meshes: sprites cut from a 16 x 16 grid of the atlas, labels
// from a glyph atlas, at random places.
struct Scene {
  std::shared_ptr<engine::Texture2D> atlas = Atlas(1024, engine::TextureFormat::RGBA32);
  std::shared_ptr<engine::Texture2D> glyphs = Atlas(512, engine::TextureFormat::Alpha8);
  std::vector<UIMesh> sprites, labels;
  // The commands in this list point into sprites and labels, so those vectors must not grow, move
  // or be destroyed while the list is in use.
  engine::render::DrawList list;

  Scene() {
    // The fixed seed gives the same sequence of places in every run, which keeps results
    // comparable.
    std::mt19937 random(7);
    // Callers pass the screen size less the quad size, which keeps quads on the target: x is at
    // most 1231 for a sprite, so its right edge is at most 1279.
    auto place = [&](int range) { return static_cast<float>(random() % static_cast<unsigned>(range)); };
    for (int i = 0; i < kSprites; ++i) {
      // Sprite 35 gets column 3 and row 2, so its uv starts at (3/16, 2/16). After 256 sprites the
      // cells repeat.
      engine::Rect uv{static_cast<float>(i % 16) / 16, static_cast<float>(i / 16 % 16) / 16, 1.0f / 16, 1.0f / 16};
      sprites.push_back(QuadMesh(place(kWidth - 48), place(kHeight - 48), 48, 48, uv, {255, 255, 255, 255}));
    }
    for (int i = 0; i < kLabels; ++i) {
      engine::Rect uv{static_cast<float>(i % 8) / 8, static_cast<float>(i / 8 % 32) / 32, 1.0f / 8, 1.0f / 32};
      labels.push_back(QuadMesh(place(kWidth - 120), place(kHeight - 24), 120, 24, uv, {20, 20, 20, 255}));
    }
    // Addresses are taken only now that both vectors have their final size; a later push_back
    // could reallocate and leave the pointers dangling. Sprites go in before labels, the order in
    // which the bare loop draws them, since blended quads depend on order.
    engine::render::CanvasDraws canvas;
    for (const auto& mesh : sprites) canvas.commands.push_back({&mesh, atlas});
    for (const auto& mesh : labels) canvas.commands.push_back({&mesh, glyphs});
    list.canvases.push_back(std::move(canvas));
  }
};

// The bare loop: its own shader, its own textures, one buffer upload and one
// draw call per texture.
class BareGL {
 public:
  BareGL(const Scene& scene) {
    const char* vertex = R"(#version 300 es
layout(location = 0) in vec3 p; layout(location = 1) in vec4 c; layout(location = 2) in vec2 t;
uniform vec2 s; out vec4 vc; out vec2 vt;
void main() { vc = c; vt = t; gl_Position = vec4(p.xy / s * 2.0 - 1.0, 0.0, 1.0); })";
    const char* fragment = R"(#version 300 es
precision highp float; in vec4 vc; in vec2 vt; uniform sampler2D tex; out vec4 o;
void main() { o = texture(tex, vt) * vc; })";
    program_ = glCreateProgram();
    for (auto [kind, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
      GLuint shader = glCreateShader(kind);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      glAttachShader(program_, shader);
      // An attached shader is only marked for deletion here and lives on until the program lets go
      // of it, so linking still works.
      glDeleteShader(shader);
    }
    glLinkProgram(program_);
    screen_ = glGetUniformLocation(program_, "s");
    // The order of the runs is the draw order. The vertices are merged here, once, so the timed
    // bare frame pays for uploads and draws but not for batching.
    runs_.push_back(Run(scene.sprites, Texture(1024, scene.atlas->GetPixels32())));
    runs_.push_back(Run(scene.labels, Texture(512, scene.glyphs->GetPixels32())));
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glEnableVertexAttribArray(0);
    // The offsets 0, 12 and 16 repeat the layout of UIVertex: three floats of position, four
    // colour bytes, then the uv. A change to that struct must be carried over here. The colour is
    // normalised, so byte 255 reaches the shader as 1.0.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UIVertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(16));
    // The element buffer binding belongs to the vertex array, so unbinding keeps later index
    // buffer binds from changing this one.
    glBindVertexArray(0);
  }

  void Draw(const engine::render::RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the opaque background stays opaque: over a destination
    // alpha of 1, a source alpha of 0.25 gives 0.25 + 0.75 = 1.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform2f(screen_, kWidth, kHeight);
    glBindVertexArray(vao_);
    // The array buffer binding is not part of the vertex array state, so glBufferData needs it
    // bound again; the index buffer comes back with the vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    for (const auto& run : runs_) {
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(run.vertices.size() * sizeof(UIVertex)),
                   run.vertices.data(), GL_STREAM_DRAW);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(run.indices.size() * 4), run.indices.data(),
                   GL_STREAM_DRAW);
      glBindTexture(GL_TEXTURE_2D, run.texture);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.indices.size()), GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
  }

 private:
  struct TextureRun {
    std::vector<UIVertex> vertices;
    std::vector<std::uint32_t> indices;
    GLuint texture;
  };
  // Joins the meshes into one vertex and one index array, shifting indices by the vertices already
  // there: the second quad has base 4, so 0, 1, 2, 2, 3, 0 becomes 4, 5, 6, 6, 7, 4.
  static TextureRun Run(const std::vector<UIMesh>& meshes, GLuint texture) {
    TextureRun run{{}, {}, texture};
    for (const auto& mesh : meshes) {
      auto base = static_cast<std::uint32_t>(run.vertices.size());
      run.vertices.insert(run.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
      for (auto index : mesh.indices) run.indices.push_back(base + index);
    }
    return run;
  }
  static GLuint Texture(int side, const std::vector<Color32>& pixels) {
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps; without this
    // line the texture would be incomplete and would not sample its pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return name;
  }

  GLuint program_, vao_, vbo_, ibo_;
  GLint screen_;
  std::vector<TextureRun> runs_;
};

// Returns a share from 0 to 1. A pixel counts once, however many channels are off, and a
// difference of up to 2 is accepted: 100 against 102 matches, 100 against 103 does not. Image b
// must be at least as large as a, and a must not be empty.
double SharePixelsDiffering(const engine::DecodedImage& a, const engine::DecodedImage& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i + 3 < a.pixels.size(); i += 4)
    for (int c = 0; c < 4; ++c)
      if (std::abs(a.pixels[i + c] - b.pixels[i + c]) > 2) {
        ++differing;
        break;
      }
  return static_cast<double>(differing) / static_cast<double>(a.pixels.size() / 4);
}

void BM_RendererSpritesAndLabels(benchmark::State& state) {
  Context().MakeCurrent();
  Scene scene;
  engine::render::Renderer renderer;
  engine::render::RenderTarget target(kWidth, kHeight);
  BareGL bare(scene);
  renderer.Render(scene.list, target);  // uploads the textures
  auto drawn = target.ReadPixels();
  bare.Draw(target);
  // The timings mean something only if both sides draw the same picture. The limit of 0.01 allows
  // 9,216 of the 921,600 pixels to differ.
  if (SharePixelsDiffering(drawn, target.ReadPixels()) > 0.01) state.SkipWithError("the two frames differ");
  double ours = 0, baseline = 0;
  for (auto _ : state) {
    auto renderFrame = [&] {
      renderer.Render(scene.list, target);
      // GL calls may return before the work is done; waiting here puts the drawing itself into the
      // measured time.
      glFinish();
    };
    auto bareFrame = [&] {
      bare.Draw(target);
      glFinish();
    };
    if (state.iterations() % 2 == 0) {
      ours += Seconds(renderFrame);
      baseline += Seconds(bareFrame);
    } else {
      baseline += Seconds(bareFrame);
      ours += Seconds(renderFrame);
    }
  }
  auto frames = static_cast<double>(state.iterations());
  state.counters["ours_ms_per_frame"] = ours / frames * 1000;
  state.counters["bare_gl_ms_per_frame"] = baseline / frames * 1000;
  state.counters["ratio"] = ours / baseline;  // <= 1.3 is the goal
  state.counters["draw_calls_per_frame"] = renderer.lastFrame().drawCalls;
  // Written by hand to match the two entries of runs_ in BareGL; change both together.
  state.counters["bare_draw_calls_per_frame"] = 2;
}
// The time the library prints covers both frames of a pass, so compare the counters instead.
BENCHMARK(BM_RendererSpritesAndLabels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ETC2 blocks of a smooth picture (as an encoder would give), 2048 x 2048.
std::vector<std::uint8_t> Etc2Blocks() {
  // A block covers 4 x 4 pixels in 8 bytes, so 2048 / 4 = 512 blocks a side, 2,097,152 bytes in
  // all.
  std::vector<std::uint8_t> blocks(512 * 512 * 8);
  std::mt19937 random(3);
  for (std::size_t i = 0; i < blocks.size(); i += 8) {
    for (int b = 0; b < 3; ++b) blocks[i + b] = static_cast<std::uint8_t>(random());
    // Clearing the low two bits turns off the differential and flip flags. Individual mode stores
    // two separate 4-bit base colours per channel, so random bytes form valid blocks.
    blocks[i + 3] = static_cast<std::uint8_t>(random() & 0xFC);  // individual mode
    for (int b = 4; b < 8; ++b) blocks[i + b] = static_cast<std::uint8_t>(random());
  }
  return blocks;
}

void BM_UploadEtc2Texture(benchmark::State& state) {
  Context().MakeCurrent();
  auto blocks = Etc2Blocks();
  engine::render::Renderer renderer;
  auto texture = engine::Texture2D::Create(2048, 2048, engine::TextureFormat::ETC2_RGB);
  texture->LoadRawTextureData(blocks);
  GLuint bare;
  // One name serves all passes; each bare upload specifies its image anew.
  glGenTextures(1, &bare);
  double ours = 0, baseline = 0;
  for (auto _ : state) {
    auto ourUpload = [&] {
      // Apply is timed along with Prepare, so the engine's own handling of the data counts as part
      // of its upload.
      texture->Apply();
      renderer.textures().Prepare(texture);
      glFinish();
    };
    auto bareUpload = [&] {
      glBindTexture(GL_TEXTURE_2D, bare);
      // GL rejects the call unless the byte count is exactly what the size and format require, so
      // the dimensions here must agree with Etc2Blocks.
      glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, 2048, 2048, 0,
                             static_cast<GLsizei>(blocks.size()), blocks.data());
      glFinish();
    };
    if (state.iterations() % 2 == 0) {
      ours += Seconds(ourUpload);
      baseline += Seconds(bareUpload);
    } else {
      baseline += Seconds(bareUpload);
      ours += Seconds(ourUpload);
    }
  }
  glDeleteTextures(1, &bare);
  auto uploads = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / uploads * 1000;
  state.counters["bare_gl_ms"] = baseline / uploads * 1000;
  state.counters["ratio"] = ours / baseline;  // <= 1.1 is the goal
}
BENCHMARK(BM_UploadEtc2Texture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
