#pragma once

// Model loading on the null device: the renderer brought up in a temporary
// game tree, helpers that write MOX, MTL and PTX files into it, a capture of
// the debug log, and a tear-down that frees every slot and checks that no
// model or texture was left behind.

#include <string>
#include <string_view>

#include "../render_fixture.h"
#include "frame/debug_log.h"
#include "render/models/model_registry.h"
#include "render/models/mox_loader.h"
#include "render/obj_values.h"
#include "render/textures.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"
#include "writers/ptx_writer.h"

namespace model_fixture {

using testsupport::MoxFile;
using testsupport::MtlFile;
using testsupport::MtlMaterial;

class ModelTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    textureBase_ = LiveTextureCount.load();
    DebugLogSetCapture([this](std::string_view l) { log_.append(l); });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    for (int i = 0; i < kModelTableSize; ++i) {
      if (!ModelTable[i] && AltModelTable[i]) {
        ReleaseMoxModel(AltModelTable[i]);
        AltModelTable[i] = nullptr;
      }
      FreeModel(i, true);
    }
    EXPECT_EQ(ModelCount, 0);
    EXPECT_EQ(LiveTextureCount.load(), textureBase_) << "a texture reference was left behind";
    ResetModelLoadSettings();
    ClearObjValues();
    RendererTest::TearDown();
  }

  // Writes `rel` ('/' separated) into the game tree.
  void Write(const std::string& rel, const std::string& bytes) { game_.Write(rel, bytes); }
  void WriteMox(const std::string& rel, const MoxFile& f) { Write(rel, testsupport::BuildMox(f)); }
  void WriteMtl(const std::string& rel, const MtlFile& f) { Write(rel, testsupport::BuildMtl(f)); }
  // A 4 x 4 texture of one colour.
  void WriteTexture(const std::string& rel, uint32_t argb = 0xFF808080) {
    Write(rel, testsupport::BuildPtx(
                   testsupport::MakeArgbPtx(4, 4, 1, [argb](uint32_t, uint32_t, uint32_t) { return argb; })));
  }
  int Load(const char* path, const char* folder = "Tex", bool keepCopy = false) {
    return LoadMox(path, folder, keepCopy, nullptr, nullptr);
  }
  int LiveTextures() const { return LiveTextureCount.load() - textureBase_; }
  bool LogHas(std::string_view text) const { return log_.find(text) != std::string::npos; }

  std::string log_;
  int32_t textureBase_ = 0;
};

// A textured material section for the MTL writer: shader class 1, blend kind `blend`.
inline MtlMaterial TexturedMaterial(int32_t id, const std::string& texture, int blend = 0) {
  MtlMaterial m;
  m.id = id;
  m.matClass = std::array<int, 4>{0, 1, blend, 0};
  m.tex1Name = texture;
  return m;
}

}  // namespace model_fixture
