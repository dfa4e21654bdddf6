// The engine's files damaged four ways (cut one byte past the middle, every
// byte flipped, emptied, a folder in their place): models, their material
// files and textures, the engine's two pictures and the tuning scripts. What
// cannot be used is refused or falls back to its defaults, and the debug
// log names the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "model_fixture.h"
#include "render/draw2d.h"
#include "render/obj_values.h"
#include "support/file_faults.h"
#include "writers/tga_writer.h"

namespace {

using model_fixture::ModelTest;
using model_fixture::MtlFile;
using model_fixture::TexturedMaterial;

std::string Picture(uint32_t width, uint32_t height, uint32_t bits) {
  testsupport::TgaImage image;
  image.width = width;
  image.height = height;
  image.bits = bits;
  image.argb.assign(size_t(width) * height, 0xFF808080u);
  return testsupport::BuildTga(image);
}

class DamagedEngineFiles : public ModelTest {};

TEST_F(DamagedEngineFiles, EveryDamagedFileIsNamedInTheLog) {
  namespace fs = std::filesystem;
  MtlFile mtl;
  mtl.materials = {TexturedMaterial(1, "t.tga")};
  const auto loadModel = [this] {
    const int slot = Load("Models/m.mox");
    if (slot >= 0) FreeModel(slot, true);
  };
  const struct File {
    const char* rel;
    std::string bytes;
    std::function<void()> read;
  } files[] = {
      {"Models/m.mox", testsupport::BuildMox(testsupport::MakeBoxMox(1, 1, 1)), loadModel},
      {"Models/m.MTL", testsupport::BuildMtl(mtl), loadModel},
      {"Tex/t.PTX",
       testsupport::BuildPtx(
           testsupport::MakeArgbPtx(8, 8, 4, [](uint32_t, uint32_t, uint32_t) { return 0u; })),
       loadModel},
      {"stdstuff/EngineFont1_.tga", Picture(256, 256, 32), [] { BuildEngineFontMetrics(); }},
      {"Env_Cube.TGA", Picture(192, 256, 24), [] { LoadEnvCubeTga("Env_Cube.TGA"); }},
      {"stdstuff/ObjValues.lc", "-- points\r\nCrate = 25\r\nKiosk = 3\r\n",
       [] {
         ClearObjValues();
         LoadObjValues();
       }},
  };
  for (const File& f : files) {
    for (testsupport::FileDamage d : testsupport::kFileDamages) {
      SCOPED_TRACE(std::string(f.rel) + " " + testsupport::FileDamageName(d));
      for (const File& other : files) Write(other.rel, other.bytes);
      testsupport::WriteDamaged(game_ / f.rel, f.bytes, d);
      log_.clear();
      f.read();
      EXPECT_NE(log_.find(fs::path(f.rel).filename().string()), std::string::npos) << log_;
      EXPECT_EQ(ModelCount, 0);
      EXPECT_EQ(LiveTextures(), 0);
      fs::remove_all(game_ / f.rel);
    }
  }
}

}  // namespace
