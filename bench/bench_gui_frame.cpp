// One GUI step as the main loop runs it: the animators, the elements'
// updates, the controller and the drawing of the tree (RenderRoots into a
// recording renderer, so the GUI's own work is measured), over 1,000
// elements with 300 animators. Goal: 50 us. Counters: allocs_per_frame, the
// heap allocations of a steady frame, counted by a replacement of the global
// operator new (the goal is 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "gui/controller_pc.h"
#include "gui/elements.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "platform/memory.h"
#include "render/font_fixture.h"
#include "support/gui_memory_reader.h"
#include "support/gui_recording_renderer.h"

namespace {

std::atomic<bool> g_Counting{false};
std::atomic<uint64_t> g_Allocations{0};

}  // namespace

// The replacements pair malloc with free themselves; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  if (g_Counting.load(std::memory_order_relaxed)) g_Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using namespace QorGui;

// Sways its element sideways, as the front end's highlight and arrow
// animators change their elements every frame.
class Sway : public IAnimator {
 public:
  void OnAttach() override { baseX_ = element->x; }
  void Update(float) override {
    element->x = baseX_ + 4.0f * std::sin(elapsed * 3.0f);
    element->colour = 0xFF000000u | (uint32_t(elapsed * 1000.0f) & 0xFFFFFFu);
  }

 private:
  float baseX_ = 0;
};

// Nine screens of 111 elements under the root (1,000 elements): nested
// panels of boxes, images and texts in a vector font; every third element
// up to 300 has an animator.
struct GuiScene {
  Controller_PC controller;
  testsupport::RecordingRenderer renderer;
  GuiContext context;
  std::unique_ptr<Rsc_VectorFont> font;
  Rsc_Image* image = new Rsc_Image;
  int elements = 0, animators = 0;

  GuiScene() {
    context.SetController(&controller);
    context.SetRenderer(&renderer);
    testsupport::MemoryFileReader reader(testsupport::BuildVtf(font_fixture::TestFont()));
    font = std::make_unique<Rsc_VectorFont>(&reader, "bench.vtf");
    Elem_Project* root = Elem_Project::Create(&context);
    root->FitToAspect(16.0f / 9.0f);
    ++elements;
    for (int s = 0; s < 9; ++s) {
      auto* screen = new Dialog(root, &context);
      ++elements;
      Element* panel = screen;
      for (int i = 0; i < 110; ++i) {
        Element* e;
        switch (i % 4) {
          case 0:
            panel = new Elem_Ghost(screen, &context);
            e = panel;
            break;
          case 1:
            e = new Elem_Box(panel, &context);
            break;
          case 2:
            e = Elem_Image::Create(panel);
            static_cast<Elem_Image*>(e)->SetImage(image);
            break;
          default: {
            auto* t = Elem_Text::Create(panel);
            t->SetText("Ember Chase");
            t->font = font.get();
            font->AddRef();  // the element lets go of it
            e = t;
          }
        }
        e->x = float(i % 10) * 20;
        e->y = float(i / 10) * 20;
        e->id = s * 200 + i;
        if (elements % 3 == 0 && animators < 300) {
          e->AddAnimator(new Sway);
          ++animators;
        }
        ++elements;
      }
    }
  }
  ~GuiScene() {
    while (context.firstRoot) context.firstRoot->Remove();
    ReleaseResource(image);
  }

  void Step(float seconds) {
    ReleaseFinishedSounds(&context);
    ReleaseFinishedVideos(&context);
    UpdateAnimators(&context, context.firstRoot, seconds);
    UpdateElements(&context, context.firstRoot, seconds);
    controller.Update(seconds);
    renderer.Clear();
    RenderRoots(&context);
  }
};

void BM_GuiFrame(benchmark::State& state) {
  GuiScene scene;
  scene.Step(0.016f);  // a first frame before counting
  uint64_t frames = 0;
  g_Allocations = 0;
  g_Counting = true;
  for (auto _ : state) {
    scene.Step(0.016f);
    ++frames;
  }
  g_Counting = false;
  state.counters["elements"] = scene.elements;
  state.counters["animators"] = scene.animators;
  state.counters["draw_calls"] = scene.renderer.count;
  state.counters["allocs_per_frame"] = frames ? double(g_Allocations.load()) / double(frames) : 0.0;
}
BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
