// Draw-call overhead of the graphics layer on the GL backend against the same
// work in raw OpenGL, measured side by side in one run: 1,000 draws of a
// small mesh, each after a four-register constant update (a world matrix).
// Counters: raw_us and layer_us per draw (submission and rendering, one
// glFinish per batch), and overhead_pct of the layer over raw GL.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/gfx/gl_device.h"
#include "platform/memory.h"

using namespace platform::gfx;

namespace {

// Also the divisor of the per-draw figures, so work done once per batch weighs a thousandth in
// them.
constexpr int kDraws = 1000;
constexpr int kSize = 64;

// Uses vc, pc, oC0 and EC_POSITION0 without declaring them and has no #version line, so the layer
// has to supply these. The body must stay the same as kRawVs, or the two sides no longer do the
// same work. Each vc register is a matrix row, which puts the translation in the fourth component.
const char* kVs = R"(
layout(location = EC_POSITION0) in vec3 inPos;
void main() { vec4 p = vec4(inPos, 1.0); gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3])); }
)";
const char* kPs = "void main() { oC0 = pc[0]; }\n";

const char* kRawVs = R"(#version 450 core
layout(location = 0) in vec3 inPos;
uniform vec4 vc[4];
void main() { vec4 p = vec4(inPos, 1.0); gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3])); }
)";
const char* kRawPs = R"(#version 450 core
uniform vec4 pc[1];
layout(location = 0) out vec4 oC0;
void main() { oC0 = pc[0]; }
)";

// A small grid: 4 x 3 vertices, 12 triangles, about one pixel wide each.
struct Mesh {
  // Tightly packed positions: three floats make the stride of 12 bytes that both sides pass.
  float vertices[12][3];
  uint16_t indices[36];
};
Mesh MakeMesh() {
  Mesh m{};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      m.vertices[y * 4 + x][0] = x * 0.02f;
      m.vertices[y * 4 + x][1] = y * 0.02f;
    }
  int n = 0;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // With four vertices to a row, cell x = 1, y = 1 gives a = 5, b = 6, c = 9, d = 10, split
      // along a-d into triangles 5,6,10 and 5,10,9. Six cells of six indices fill the array
      // exactly.
      uint16_t a = uint16_t(y * 4 + x), b = uint16_t(a + 1), c = uint16_t(a + 4), d = uint16_t(a + 5);
      uint16_t q[6] = {a, b, d, a, d, c};
      for (uint16_t i : q) m.indices[n++] = i;
    }
  return m;
}

GLuint Compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  return s;
}

// An identity matrix with a translation that moves for each draw, so no two draws of a batch send
// the same constants. Draw 500 gets x = -0.9 + 0.9 = 0 and y = -0.9 + 0.45 = -0.45; at draw 999 x
// is 0.898, and the mesh, 0.06 wide, still ends inside the viewport.
void MatrixFor(int i, float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  m[3] = -0.9f + 0.0018f * float(i % 1000);
  m[7] = -0.9f + 0.0009f * float(i % 2000);
}

void BM_DrawOverhead(benchmark::State& state) {
  SDL_Window* window = CreateHiddenGlWindow(kSize, kSize);
  if (!window) {
    state.SkipWithError("no GL window");
    return;
  }
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = pp.BackBufferHeight = kSize;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  Device* device = nullptr;
  if (FAILED(CreateGlDevice(window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device))) {
    state.SkipWithError("no GL device");
    SDL_DestroyWindow(window);
    return;
  }
  Mesh mesh = MakeMesh();

  // Layer objects.
  const D3DVERTEXELEMENT9 decl_elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                             D3DDECL_END()};
  VertexDeclaration* decl = nullptr;
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  device->CreateVertexDeclaration(decl_elements, &decl);
  device->CreateVertexShaderFromSource("bench_vs", kVs, &vs);
  device->CreatePixelShaderFromSource("bench_ps", kPs, &ps);
  device->CreateVertexBuffer(sizeof mesh.vertices, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb);
  device->CreateIndexBuffer(sizeof mesh.indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
  void* p = nullptr;
  // Offset 0 and size 0 ask for the whole buffer, by Direct3D 9's convention.
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, mesh.vertices, sizeof mesh.vertices);
  vb->Unlock();
  ib->Lock(0, 0, &p, 0);
  std::memcpy(p, mesh.indices, sizeof mesh.indices);
  ib->Unlock();

  // Raw GL objects, drawing into a framebuffer of the same size.
  GLuint program = glCreateProgram();
  GLuint rvs = Compile(GL_VERTEX_SHADER, kRawVs), rps = Compile(GL_FRAGMENT_SHADER, kRawPs);
  glAttachShader(program, rvs);
  glAttachShader(program, rps);
  glLinkProgram(program);
  GLint loc_vc = glGetUniformLocation(program, "vc"), loc_pc = glGetUniformLocation(program, "pc");
  GLuint vao = 0, buffers[2] = {0, 0}, fbo = 0, colour = 0;
  // These calls name the object they change instead of binding it, so the setup leaves the
  // context's bindings alone.
  glCreateVertexArrays(1, &vao);
  glCreateBuffers(2, buffers);
  glNamedBufferData(buffers[0], sizeof mesh.vertices, mesh.vertices, GL_STATIC_DRAW);
  glNamedBufferData(buffers[1], sizeof mesh.indices, mesh.indices, GL_STATIC_DRAW);
  glEnableVertexArrayAttrib(vao, 0);
  glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
  glVertexArrayAttribBinding(vao, 0, 0);
  glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, 12);
  glVertexArrayElementBuffer(vao, buffers[1]);
  glCreateTextures(GL_TEXTURE_2D, 1, &colour);
  glTextureStorage2D(colour, 1, GL_RGBA8, kSize, kSize);
  glCreateFramebuffers(1, &fbo);
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);

  const float white[4] = {1, 1, 1, 1};
  double raw_s = 0, layer_s = 0;
  int64_t batches = 0;
  float m[16];
  // Each pass times one raw batch and then one layer batch, so a slow spell of the machine tends
  // to touch both. State setup and MatrixFor lie inside both timed spans.
  for (auto _ : state) {
    // Raw GL.
    auto t0 = std::chrono::steady_clock::now();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(program);
    glBindVertexArray(vao);
    glUniform4fv(loc_pc, 1, white);
    for (int i = 0; i < kDraws; ++i) {
      MatrixFor(i, m);
      glUniform4fv(loc_vc, 4, m);
      glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }
    // Waits for the rendering to end; otherwise leftover raw work would be charged to the layer's
    // span.
    glFinish();
    auto t1 = std::chrono::steady_clock::now();
    // The raw batch changed the program, vertex array, framebuffer and viewport behind the layer's
    // back, so the layer must not rely on what it set last. This call comes after t1 and counts as
    // layer time.
    device->ForgetBackendState();

    // The layer.
    device->BeginScene();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexDeclaration(decl);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetStreamSource(0, vb, 0, 12);
    device->SetIndices(ib);
    device->SetPixelShaderConstantF(0, white, 1);
    for (int i = 0; i < kDraws; ++i) {
      MatrixFor(i, m);
      device->SetVertexShaderConstantF(0, m, 4);
      // 12 triangles from index 0 are the same 36 indices the raw draw takes.
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 12);
    }
    device->EndScene();
    glFinish();
    auto t2 = std::chrono::steady_clock::now();
    raw_s += std::chrono::duration<double>(t1 - t0).count();
    layer_s += std::chrono::duration<double>(t2 - t1).count();
    ++batches;
  }
  // For example, 200 batches are 200,000 draws: 0.4 s raw and 0.5 s in the layer give 2.0 us, 2.5
  // us and +25 %.
  double draws = double(batches) * kDraws;
  state.counters["raw_us"] = raw_s * 1e6 / draws;
  state.counters["layer_us"] = layer_s * 1e6 / draws;
  state.counters["overhead_pct"] = (layer_s / raw_s - 1.0) * 100.0;
  std::printf("per draw: raw GL %.3f us, layer %.3f us (%+.1f %%)\n", raw_s * 1e6 / draws,
              layer_s * 1e6 / draws, (layer_s / raw_s - 1.0) * 100.0);

  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  for (Unknown* u : std::initializer_list<Unknown*>{decl, vs, ps, vb, ib}) u->Release();
  // The raw objects go while the device and window still exist, because GL calls need a current
  // context.
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &colour);
  glDeleteVertexArrays(1, &vao);
  glDeleteBuffers(2, buffers);
  glDeleteProgram(program);
  glDeleteShader(rvs);
  glDeleteShader(rps);
  device->Release();
  SDL_DestroyWindow(window);
}
// The library may call the function several times with growing iteration counts to reach two
// seconds, so the setup must be repeatable and the printed line can appear more than once.
BENCHMARK(BM_DrawOverhead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
