#pragma once

// The game's renderer on the OpenGL device in the demo tree that this
// build's demo-data tool writes: the main window of the test's size, the
// renderer made, the demo tree the current folder. Skipped when the tool is
// missing.

#include <memory>

#include "models/demo_tree.h"
#include "render_fixture.h"

namespace render_fixture {

class DemoGlTest : public RendererTest {
 protected:
  // Call from SetUp, then return when the test was skipped or failed.
  void OpenDemoGl(int width, int height, const char* className) {
    if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
    demoCwd_ = std::make_unique<testsupport::ScopedCurrentDir>(model_fixture::DemoTree());
    SetDirect3DFactory(nullptr);  // the OpenGL device
    Xres = width;
    Yres = height;
    ASSERT_TRUE(OpenMainWindowForGl(className));
    ASSERT_TRUE(InitRenderer());
  }
  bool Stopped() { return IsSkipped() || HasFatalFailure(); }
  void TearDown() override {
    ReleaseRenderer();
    CloseMainWindow();
    demoCwd_.reset();
    RendererTest::TearDown();
  }

  std::unique_ptr<testsupport::ScopedCurrentDir> demoCwd_;
};

}  // namespace render_fixture
