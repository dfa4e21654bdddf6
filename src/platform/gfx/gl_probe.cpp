// Questions about the GL implementation asked before a device exists: a
// short-lived hidden context answers them once per process.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/gl_internal.h"

namespace platform::gfx {
namespace {

struct Probe {
  bool done = false, ok = false;
  uint64_t video_memory = 0;
  std::map<GLenum, std::vector<GLint>> samples;  // internal format -> sample counts
};
std::mutex g_Mutex;
Probe g_Probe;

const GLenum kProbed[] = {GL_RGBA8,
                          GL_RGB565,
                          GL_RGB5_A1,
                          GL_RGBA16F,
                          GL_R16F,
                          GL_RG16F,
                          GL_R32F,
                          GL_RGBA32F,
                          GL_DEPTH24_STENCIL8,
                          GL_DEPTH_COMPONENT24,
                          GL_DEPTH_COMPONENT16,
                          GL_DEPTH_COMPONENT32F};

void RunProbe() {
  g_Probe.done = true;
  SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_Window* w = CreateHiddenGlWindow(16, 16);
  if (!w) return;
  SDL_GLContext c = SDL_GL_CreateContext(w);
  if (c) {
    KeepGlDriverLoaded();
    SDL_GL_MakeCurrent(w, c);
    g_Probe.ok = true;
    for (GLenum f : kProbed) {
      GLint n = 0;
      glGetInternalformativ(GL_RENDERBUFFER, f, GL_NUM_SAMPLE_COUNTS, 1, &n);
      std::vector<GLint> s(size_t(n > 0 ? n : 0));
      if (n > 0) glGetInternalformativ(GL_RENDERBUFFER, f, GL_SAMPLES, n, s.data());
      g_Probe.samples[f] = s;
    }
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
      std::string e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
      if (e == "GL_NVX_gpu_memory_info") {
        GLint kb = 0;
        glGetIntegerv(0x9047, &kb);  // dedicated video memory, KiB
        g_Probe.video_memory = uint64_t(kb) * 1024;
      }
    }
    SDL_GL_MakeCurrent(w, nullptr);
    SDL_GL_DeleteContext(c);
  }
  SDL_DestroyWindow(w);
  if (previous) SDL_GL_MakeCurrent(previous_window, previous);
}

}  // namespace

// Sample counts the GL implementation offers for an internal format (empty when unknown).
std::vector<int> GlProbeSampleCounts(unsigned internal_format) {
  std::lock_guard<std::mutex> lock(g_Mutex);
  if (!g_Probe.done) RunProbe();
  auto it = g_Probe.samples.find(internal_format);
  if (it == g_Probe.samples.end()) return {};
  return std::vector<int>(it->second.begin(), it->second.end());
}

void KeepGlDriverLoaded() {
  // The names first: dlopen must not run inside the walk over the loaded
  // objects, which holds the loader's lock.
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
          static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
        return 0;
      },
      &drivers);
  for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

uint64_t QueryGlVideoMemory() {
  std::lock_guard<std::mutex> lock(g_Mutex);
  if (!g_Probe.done) RunProbe();
  return g_Probe.video_memory;
}

}  // namespace platform::gfx
