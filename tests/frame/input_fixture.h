#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frame/ctrl_mappings.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frame/winmain.h"
#include "frontend/fe_interface.h"
#include "platform/input/keys.h"
#include "platform/input/scripted_input.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace inputtest {

using platform::input::ScriptedInputSystem;

// A scripted input system installed for the test, the current folder and the
// mapping folder in a temp folder, a front-end object with a GUI controller
// and a frame time of 1/64 s (a ramp step of exactly 0.125).
class InputTest : public ::testing::Test {
 protected:
  InputTest() : cwd_(dir_.path()) {
    platform::input::InstallInputSystem(&sys_);
    SetCtrlMappingsFolder(dir_.str().c_str());
    g_FEInterface = new FE_Interface;
    FrameTime = 1.0f / 64.0f;
    MouseCursorMode = false;
    g_QuitGame = false;
  }
  ~InputTest() override {
    ReleaseInput();
    delete g_FEInterface;
    g_FEInterface = nullptr;
    platform::input::InstallInputSystem(nullptr);
    SetCtrlMappingsFolder(nullptr);
    DebugLogSetCapture(nullptr);
    g_QuitGame = false;
  }

  // A pad of the given device type; vendor/product 0 gives a product of its own.
  int AddPad(const char* name = "Pad",
             uint32_t devType = platform::input::MakeDevType(platform::input::kDevTypeGamepad,
                                                             platform::input::kSubtypeStandard),
             bool forceFeedback = false) {
    ScriptedInputSystem::ControllerSpec spec;
    spec.name = name;
    spec.devType = devType;
    spec.forceFeedback = forceFeedback;
    return sys_.AddController(spec);
  }

  // InitInput and the two polls after which the ports are assigned.
  void Start() {
    ASSERT_TRUE(InitInput());
    PollInput(false);
    PollInput(false);
  }

  void Poll(int n = 1) {
    for (int i = 0; i < n; ++i) PollInput(false);
  }

  uint32_t GuiWord(int slot) const { return g_FEInterface->controller->currentButtons[slot]; }

  // Binds active binding i of port p.
  static void Bind(int port, int i, int16_t type, int16_t device, int16_t index, int16_t sign = 0) {
    InputBinding& b = InputDevices[port].bindings[i];
    b.type = type;
    b.device = device;
    b.index = index;
    b.sign = sign;
  }

  // Sets the use mode of the port (device and port record) and its dead zone.
  static void SetMode(int port, int32_t useMode, int32_t deadZone) {
    InputDevices[port].useMode = useMode;
    InputPorts[port].useMode = useMode;
    InputDevices[port].deadZone = deadZone;
  }

  void WriteFile(const std::string& rel, const std::string& text) { dir_.Write(rel, text); }
  std::string ReadFile(const std::string& rel) { return dir_.Read(rel); }

  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_;
  ScriptedInputSystem sys_;
};

}  // namespace inputtest
