/*
 * Simulates a keyboard, mouse and controllers whose states are set by calls instead of hardware.
 * Each added device becomes a slot, and the handle returned is its index. The setters write into
 * slots, while the devices made by CreateDevice read from them, so a change shows at the next
 * read. Effects write back into the slot's feedback record, where the caller can inspect them.
 * Devices and effects keep bare pointers into slots, so they must be destroyed before the system.
 */
#include "platform/input/scripted_input.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace platform::input {

// Everything known about one simulated device. It is shared by all Device objects opened on it;
// only the acquired flag is kept per object.
struct ScriptedInputSystem::Slot {
  enum class Kind { kKeyboard, kMouse, kController } kind;
  DeviceInstance instance;
  ControllerSpec spec;
  uint8_t keys[256] = {};
  // x, y and z gather movement until a read takes it; the buttons hold their level.
  MouseSample mouse;
  JoystickState joy;
  bool unplugged = false;
  // A one-shot request: the next read made while plugged in clears it and loses the acquisition.
  bool dropAcquisition = false;
  int acquires = 0;
  FeedbackRecord feedback;
};

namespace {

// Plays nothing, only notes the calls in the slot's record. Effects of one kind on a controller
// share that record, so destroying one marks it as not existing even if another lives.
class ScriptedEffect final : public Effect {
 public:
  // The start, stop and parameter counts are left alone, so they run on when an effect is
  // destroyed and created again.
  ScriptedEffect(ScriptedInputSystem::EffectRecord* record, const EffectParams& params) : record_(record) {
    record_->exists = true;
    record_->playing = false;
    record_->magnitude = params.magnitude;
  }
  ~ScriptedEffect() override {
    record_->exists = false;
    record_->playing = false;
  }
  // The iteration count is ignored: the effect counts as playing until Stop or destruction.
  Result Start(uint32_t) override {
    ++record_->starts;
    record_->playing = true;
    return Result::kOk;
  }
  Result Stop() override {
    ++record_->stops;
    record_->playing = false;
    return Result::kOk;
  }
  Result SetParameters(const EffectParams& params) override {
    ++record_->parameterSets;
    record_->magnitude = params.magnitude;
    return Result::kOk;
  }
  bool IsPlaying() override { return record_->playing; }

 private:
  ScriptedInputSystem::EffectRecord* record_;
};

class ScriptedDevice final : public Device {
 public:
  explicit ScriptedDevice(ScriptedInputSystem::Slot* slot) : slot_(slot) {}

  Result Acquire() override {
    if (slot_->unplugged) return Result::kInputLost;
    // Counts successful calls, including those on a device that is already acquired.
    ++slot_->acquires;
    acquired_ = true;
    return Result::kOk;
  }
  Result Unacquire() override {
    acquired_ = false;
    return Result::kOk;
  }
  Result GetKeyboardState(uint8_t (&keys)[256]) override {
    if (slot_->kind != ScriptedInputSystem::Slot::Kind::kKeyboard) return Result::kUnsupported;
    Result r = Check();
    if (r == Result::kOk) std::memcpy(keys, slot_->keys, sizeof keys);
    return r;
  }
  Result GetMouseState(MouseSample* state) override {
    if (slot_->kind != ScriptedInputSystem::Slot::Kind::kMouse) return Result::kUnsupported;
    Result r = Check();
    if (r == Result::kOk) {
      *state = slot_->mouse;
      // Movement is relative, so a read uses it up. With two devices open on one mouse, the first
      // to read gets it all.
      slot_->mouse.x = slot_->mouse.y = slot_->mouse.z = 0;
    }
    return r;
  }
  Result GetJoystickState(JoystickState* state) override {
    if (slot_->kind != ScriptedInputSystem::Slot::Kind::kController) return Result::kUnsupported;
    Result r = Check();
    if (r == Result::kOk) *state = slot_->joy;
    return r;
  }
  DeviceCaps GetCapabilities() override {
    DeviceCaps caps;
    caps.devType = slot_->instance.devType;
    caps.flags = slot_->unplugged ? 0 : kCapsAttached;
    if (slot_->kind == ScriptedInputSystem::Slot::Kind::kController) {
      caps.axes = uint32_t(CountBits(slot_->spec.axisMask));
      caps.buttons = uint32_t(CountBits(slot_->spec.buttonMask));
      caps.povs = uint32_t(slot_->spec.povs);
      if (slot_->spec.forceFeedback) caps.flags |= kCapsForceFeedback;
    }
    return caps;
  }
  bool GetObjectInfo(uint32_t offset, ObjectInfo* info) override {
    switch (slot_->kind) {
      case ScriptedInputSystem::Slot::Kind::kKeyboard:
        return GetKeyboardObjectInfo(offset, info);
      case ScriptedInputSystem::Slot::Kind::kController: {
        JoystickLayout layout;
        layout.axisMask = slot_->spec.axisMask;
        layout.buttonMask = slot_->spec.buttonMask;
        layout.povs = slot_->spec.povs;
        return GetJoystickObjectInfo(layout, offset, info);
      }
      // A mouse describes no objects.
      default:
        return false;
    }
  }
  Result SetAutoCenter(bool on) override {
    if (!slot_->spec.forceFeedback) return Result::kUnsupported;
    slot_->feedback.autoCenter = on;
    return Result::kOk;
  }
  std::unique_ptr<Effect> CreateEffect(EffectKind kind, const EffectParams& params) override {
    // The fail flags are read at each call, so setting one affects later creations but not an
    // effect that already exists.
    auto& fb = slot_->feedback;
    if (!slot_->spec.forceFeedback) return nullptr;
    if (kind == EffectKind::kConstantForce) {
      if (fb.failConstant) return nullptr;
      return std::make_unique<ScriptedEffect>(&fb.constant, params);
    }
    if (fb.failSine) return nullptr;
    return std::make_unique<ScriptedEffect>(&fb.sine, params);
  }

 private:
  // Gate for the three state reads; on any result but kOk they leave the caller's buffer
  // untouched. Unplugging is tested first and also ends the acquisition, so after Replug the
  // device must be acquired again. Acquire does not clear a pending drop: DropAcquisition,
  // Acquire, read still gives kNotAcquired once.
  Result Check() {
    if (slot_->unplugged) {
      acquired_ = false;
      return Result::kInputLost;
    }
    if (slot_->dropAcquisition) {
      slot_->dropAcquisition = false;
      acquired_ = false;
    }
    return acquired_ ? Result::kOk : Result::kNotAcquired;
  }

  ScriptedInputSystem::Slot* slot_;
  bool acquired_ = false;
};

// Zeroed state is not a rest position: axis 0 is one end of the range and POV 0 is a direction, so
// both need their centre values.
void CentreJoystick(JoystickState* s) {
  *s = JoystickState{};
  for (int32_t& a : s->axes) a = kAxisCentre;
  for (uint32_t& p : s->pov) p = kPovCentred;
}

}  // namespace

ScriptedInputSystem::ScriptedInputSystem() = default;
ScriptedInputSystem::~ScriptedInputSystem() = default;

// Slots are held by pointer, so growing the list does not move them and open devices stay valid.
int ScriptedInputSystem::Add(std::unique_ptr<Slot> slot) {
  slots_.push_back(std::move(slot));
  return int(slots_.size()) - 1;
}

ScriptedInputSystem::Slot& ScriptedInputSystem::At(int handle) {
  if (handle < 0 || size_t(handle) >= slots_.size()) throw std::out_of_range("scripted input handle");
  return *slots_[size_t(handle)];
}
const ScriptedInputSystem::Slot& ScriptedInputSystem::At(int handle) const {
  if (handle < 0 || size_t(handle) >= slots_.size()) throw std::out_of_range("scripted input handle");
  return *slots_[size_t(handle)];
}

int ScriptedInputSystem::AddKeyboard() {
  auto slot = std::make_unique<Slot>();
  slot->kind = Slot::Kind::kKeyboard;
  slot->instance.instanceGuid = slot->instance.productGuid = kSysKeyboardGuid;
  slot->instance.devType = MakeDevType(kDevTypeKeyboard, kSubtypeEnhancedKeyboard);
  CopyName(slot->instance.instanceName, kNameLength, "Keyboard");
  CopyName(slot->instance.productName, kNameLength, "Keyboard");
  return Add(std::move(slot));
}

int ScriptedInputSystem::AddMouse() {
  auto slot = std::make_unique<Slot>();
  slot->kind = Slot::Kind::kMouse;
  slot->instance.instanceGuid = slot->instance.productGuid = kSysMouseGuid;
  slot->instance.devType = MakeDevType(kDevTypeMouse, kSubtypeTraditionalMouse);
  CopyName(slot->instance.instanceName, kNameLength, "Mouse");
  CopyName(slot->instance.productName, kNameLength, "Mouse");
  return Add(std::move(slot));
}

int ScriptedInputSystem::AddController(const ControllerSpec& spec) {
  auto slot = std::make_unique<Slot>();
  slot->kind = Slot::Kind::kController;
  slot->spec = spec;
  // The index Add will return. It counts slots of every kind: a controller added after a keyboard
  // and a mouse gets 0x5C000002.
  int handle = int(slots_.size());
  // Instance GUIDs count up per controller; products without ids get a GUID
  // from their name, so two pads of one name share a product.
  slot->instance.instanceGuid =
      Guid{0x5C000000u + uint32_t(handle), 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  if (spec.vendor || spec.product) {
    slot->instance.productGuid = ProductGuidFromIds(spec.vendor, spec.product);
  } else {
    uint32_t h = 2166136261u;
    // FNV-1a hash of the name, wrapping at 32 bits. The uint8_t cast keeps the result the same
    // whether char is signed or not. The name must not be null here.
    for (const char* c = spec.name; *c; ++c) h = (h ^ uint8_t(*c)) * 16777619u;
    slot->instance.productGuid = Guid{h, 0xABCD, 0, {0, 0, 'S', 'C', 'R', 'I', 'P', 'T'}};
  }
  slot->instance.devType = spec.devType;
  CopyName(slot->instance.instanceName, kNameLength, spec.name);
  CopyName(slot->instance.productName, kNameLength, spec.name);
  CentreJoystick(&slot->joy);
  return Add(std::move(slot));
}

const DeviceInstance& ScriptedInputSystem::Instance(int handle) const {
  return At(handle).instance;
}

// Applies to every keyboard slot, unplugged ones included, and lasts until changed.
void ScriptedInputSystem::SetKey(uint8_t code, bool down) {
  for (auto& s : slots_)
    if (s->kind == Slot::Kind::kKeyboard) s->keys[code] = down ? 0x80 : 0;
}

void ScriptedInputSystem::ReleaseAllKeys() {
  for (auto& s : slots_)
    if (s->kind == Slot::Kind::kKeyboard) std::memset(s->keys, 0, sizeof s->keys);
}

// Adds up between reads: two calls with dx 3 give x = 6 at the next read, then 0.
void ScriptedInputSystem::MoveMouse(int32_t dx, int32_t dy, int32_t wheel) {
  for (auto& s : slots_) {
    if (s->kind != Slot::Kind::kMouse) continue;
    s->mouse.x += dx;
    s->mouse.y += dy;
    s->mouse.z += wheel;
  }
}

void ScriptedInputSystem::SetMouseButton(int button, bool down) {
  if (button < 0 || button >= 4) return;
  for (auto& s : slots_)
    if (s->kind == Slot::Kind::kMouse) s->mouse.buttons[button] = down ? 0x80 : 0;
}

// Maps -1..1 to the raw range: -1 gives 0, 0 gives 32768 and 0.5 gives 49152. 1 gives 65536, which
// SetAxisRaw cuts to 65535.
void ScriptedInputSystem::SetAxis(int handle, int axis, float value) {
  SetAxisRaw(handle, axis, int32_t(std::lround(double(value) * 32768.0 + 32768.0)));
}

void ScriptedInputSystem::SetAxisRaw(int handle, int axis, int32_t value) {
  // Checked before the handle, so a bad axis is ignored even where At would throw for the handle.
  if (axis < 0 || axis >= kJoyAxes) return;
  At(handle).joy.axes[axis] = value < 0 ? 0 : value > 65535 ? 65535 : value;
}

void ScriptedInputSystem::SetButton(int handle, int button, bool down) {
  if (button < 0 || button >= kJoyButtons) return;
  At(handle).joy.buttons[button] = down ? 0x80 : 0;
}

// The value is stored as given, so kPovCentred can be passed to centre the hat.
void ScriptedInputSystem::SetPov(int handle, int pov, uint32_t hundredths) {
  if (pov < 0 || pov >= kJoyPovs) return;
  At(handle).joy.pov[pov] = hundredths;
}

void ScriptedInputSystem::ReleaseAll(int handle) {
  CentreJoystick(&At(handle).joy);
}

void ScriptedInputSystem::Unplug(int handle) {
  At(handle).unplugged = true;
}
void ScriptedInputSystem::Replug(int handle) {
  At(handle).unplugged = false;
}
void ScriptedInputSystem::DropAcquisition(int handle) {
  At(handle).dropAcquisition = true;
}

ScriptedInputSystem::FeedbackRecord& ScriptedInputSystem::Feedback(int handle) {
  return At(handle).feedback;
}
int ScriptedInputSystem::AcquireCount(int handle) const {
  return At(handle).acquires;
}

// Reports devices in the order they were added, leaving out unplugged ones, so a position in `out`
// need not equal the handle.
int ScriptedInputSystem::EnumDevices(DeviceInstance* out, int max) {
  int n = 0;
  for (auto& s : slots_) {
    if (n >= max) break;
    if (!s->unplugged) out[n++] = s->instance;
  }
  return n;
}

// Keyboards share one fixed GUID, as do mice, so of several the first one plugged in is opened.
std::unique_ptr<Device> ScriptedInputSystem::CreateDevice(const Guid& instanceGuid) {
  for (auto& s : slots_) {
    if (s->instance.instanceGuid == instanceGuid && !s->unplugged)
      return std::make_unique<ScriptedDevice>(s.get());
  }
  return nullptr;
}

}  // namespace platform::input
