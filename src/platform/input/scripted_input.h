#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/input_system.h"

namespace platform::input {

// A deterministic input system for tests: devices are declared up front and
// their states set frame by frame; force-feedback calls are recorded. Install
// it with InstallInputSystem before the game opens its input.
class ScriptedInputSystem final : public InputSystem {
 public:
  struct ControllerSpec {
    const char* name = "Scripted Pad";
    uint16_t vendor = 0;   // vendor and product ids give the product GUID;
    uint16_t product = 0;  // without them the product GUID is derived from the name
    uint32_t devType = MakeDevType(kDevTypeGamepad, kSubtypeStandard);
    uint32_t axisMask = 0x1F;     // X, Y, Z, RX, RY
    uint32_t buttonMask = 0x3FF;  // buttons 0-9
    int povs = 1;
    bool forceFeedback = false;
  };

  // Force-feedback record of one effect.
  struct EffectRecord {
    bool exists = false;
    bool playing = false;
    int32_t magnitude = 0;
    int starts = 0;
    int stops = 0;
    int parameterSets = 0;
  };
  struct FeedbackRecord {
    bool autoCenter = true;
    bool failConstant = false;  // effect creation fails
    bool failSine = false;
    EffectRecord constant;
    EffectRecord sine;
  };

  ScriptedInputSystem();
  ~ScriptedInputSystem() override;

  // Devices, in enumeration order; each call returns the device's handle.
  int AddKeyboard();
  int AddMouse();
  int AddController(const ControllerSpec& spec);
  const DeviceInstance& Instance(int handle) const;

  // Keyboard.
  void SetKey(uint8_t code, bool down);
  void ReleaseAllKeys();
  // Mouse: movement reported by the next read, and buttons.
  void MoveMouse(int32_t dx, int32_t dy, int32_t wheel);
  void SetMouseButton(int button, bool down);

  // Controllers. A fresh controller has its axes centred and its POVs
  // centred. Axis values are given as -1..1 (or raw 0..65535).
  void SetAxis(int handle, int axis, float value);
  void SetAxisRaw(int handle, int axis, int32_t value);
  void SetButton(int handle, int button, bool down);
  void SetPov(int handle, int pov, uint32_t hundredths);
  void ReleaseAll(int handle);  // centre, release everything

  // Unplugged devices fail every read and acquire until plugged in again.
  void Unplug(int handle);
  void Replug(int handle);
  // The next read of the device reports "not acquired" once (as after a
  // focus change); the reader has to acquire again.
  void DropAcquisition(int handle);

  FeedbackRecord& Feedback(int handle);
  int AcquireCount(int handle) const;

  int EnumDevices(DeviceInstance* out, int max) override;
  std::unique_ptr<Device> CreateDevice(const Guid& instanceGuid) override;

  struct Slot;

 private:
  Slot& At(int handle);
  const Slot& At(int handle) const;
  int Add(std::unique_ptr<Slot> slot);

  std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace platform::input
