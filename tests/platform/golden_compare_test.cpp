// The golden-picture comparison of the render tests: where goldens are found,
// and that a missing golden fails without being written.
#include <filesystem>

#include "support/render_test.h"
#include "support/temp_dir.h"

namespace {

using render_test::GoldenDir;
using render_test::Image;
using render_test::MatchesGolden;
using testsupport::ScopedEnv;
using testsupport::TempDir;

Image Picture() {
  Image img;
  img.width = 3;
  img.height = 2;
  // Six pixels, row by row, to match 3x2; two are not opaque, so alpha takes part in the
  // comparison.
  img.argb = {0xFF102030u, 0xFF405060u, 0x80FFFFFFu, 0x00000000u, 0xFF7F7F7Fu, 0xFFA0B0C0u};
  return img;
}

TEST(GoldenCompare, MissingGoldenFailsAndIsNotWritten) {
  // The cast gives the list one element type; a bare nullptr beside string literals could not be
  // deduced. None of these values turns updating on.
  for (const char* update : {static_cast<const char*>(nullptr), "", "0", "yes"}) {
    SCOPED_TRACE(update ? update : "(unset)");
    TempDir dir;
    ScopedEnv env("EC_UPDATE_GOLDENS", update);
    const std::string folder = (dir / "goldens").string();
    EXPECT_FALSE(MatchesGolden(Picture(), folder, "quad", 0));
    // A second run must not pass against the first run's output.
    EXPECT_FALSE(MatchesGolden(Picture(), folder, "quad", 0));
    EXPECT_FALSE(std::filesystem::exists(dir / "goldens"));
  }
}

TEST(GoldenCompare, UpdateWritesTheGoldenThatLaterRunsCompareWith) {
  TempDir dir;
  const std::string folder = (dir / "new/goldens").string();
  {
    // The inner scope ends update mode before the comparisons, which would otherwise be free to
    // rewrite the golden.
    ScopedEnv env("EC_UPDATE_GOLDENS", "1");
    EXPECT_TRUE(MatchesGolden(Picture(), folder, "quad", 0));
  }
  ScopedEnv env("EC_UPDATE_GOLDENS", nullptr);
  ASSERT_TRUE(std::filesystem::exists(dir / "new/goldens/quad.tga"));
  struct Case {
    int delta;  // added to the blue channel of one pixel
    int tolerance;
    bool matches;
  };
  for (const Case& c : {Case{0, 0, true}, Case{2, 2, true}, Case{3, 2, false}, Case{1, 0, false}}) {
    SCOPED_TRACE(c.delta);
    Image img = Picture();
    // The pixel's blue is 0x7F, so adding up to 3 stays inside that channel. The tolerance is
    // inclusive: 2 passes at 2, 3 does not.
    img.argb[4] += uint32_t(c.delta);
    EXPECT_EQ(bool(MatchesGolden(img, folder, "quad", c.tolerance)), c.matches);
  }
  Image smaller = Picture();
  smaller.height = 1;
  // Keeps the pixel count in step with the new height. With a tolerance of 255 no colour could
  // fail, so the size must.
  smaller.argb.resize(3);
  EXPECT_FALSE(MatchesGolden(smaller, folder, "quad", 255));
}

TEST(GoldenCompare, GoldenFoldersAreFoundWhereverTheTestRuns) {
  ScopedEnv env("EC_GOLDEN_DIR", nullptr);
  TempDir elsewhere;
  // Looked up before the working directory changes, then compared with the lookup made from
  // elsewhere.
  const std::string here = GoldenDir("render/golden");
  testsupport::ScopedCurrentDir cd(elsewhere.path());
  EXPECT_EQ(GoldenDir("render/golden"), here);
  EXPECT_TRUE(std::filesystem::path(here).is_absolute()) << here;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(here) / "text_and_rounded_rect.tga")) << here;
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::path(GoldenDir("platform/gfx_golden")) / "textured_quad.tga"));
  ScopedEnv own("EC_GOLDEN_DIR", elsewhere.str().c_str());
  // The variable replaces the whole path; the folder asked for is not appended.
  EXPECT_EQ(GoldenDir("render/golden"), elsewhere.str());
}

}  // namespace
