/*
 * Reads keyboard, mouse and joysticks through SDL2 and presents them as the Device objects of the
 * platform's input interface. Keys and mouse arrive as events: a watch feeds one mutex-guarded
 * store, which the keyboard and mouse devices drain when they are read. Joysticks are polled
 * instead, each device holding its own SDL handles and finding its hardware again by instance GUID
 * after an unplug. Force feedback goes to SDL haptics or, failing that, to the rumble motors,
 * through a link shared by the joystick and its effects. Devices must not outlive the system that
 * created them.
 */
#include "platform/input/sdl_input.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/input/keys.h"

namespace platform::input {

// The axis count of a wheel includes the steering axis, so 3 axes mean steering plus two pedals
// and give kDrivingDualPedals. The gameController flag matters only for types without a case of
// their own.
uint32_t DevTypeFromSdl(int sdlType, bool gameController, int axes) {
  switch (sdlType) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
      return MakeDevType(kDevTypeGamepad, kSubtypeStandard);
    case SDL_JOYSTICK_TYPE_WHEEL:
      // A wheel's further axes are its pedals: one axis for both, one each,
      // or three with a clutch.
      if (axes <= 1) return MakeDevType(kDevTypeDriving, kSubtypeLimited);
      if (axes == 2) return MakeDevType(kDevTypeDriving, kDrivingCombinedPedals);
      if (axes == 3) return MakeDevType(kDevTypeDriving, kDrivingDualPedals);
      return MakeDevType(kDevTypeDriving, kDrivingThreePedals);
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
      return MakeDevType(kDevTypeFlight, kSubtypeStick);
    case SDL_JOYSTICK_TYPE_THROTTLE:
      return MakeDevType(kDevTypeFlight, kSubtypeLimited);
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
      return MakeDevType(kDevTypeJoystick, kSubtypeStandard);
    case SDL_JOYSTICK_TYPE_ARCADE_PAD:
    case SDL_JOYSTICK_TYPE_DANCE_PAD:
    case SDL_JOYSTICK_TYPE_GUITAR:
    case SDL_JOYSTICK_TYPE_DRUM_KIT:
      return MakeDevType(kDevTypeGamepad, kSubtypeLimited);
    default:
      return gameController ? MakeDevType(kDevTypeGamepad, kSubtypeStandard)
                            : MakeDevType(kDevTypeJoystick, kSubtypeStandard);
  }
}

namespace {

constexpr uint32_t kRumbleDurationMs = 0xFFFF;  // the longest SDL plays
// Poll renews a running rumble once it is older than this. It has to stay below kRumbleDurationMs:
// with 30000 against 65535, polling may pause for about 35 seconds before the motors run out.
constexpr uint32_t kRumbleRefreshMs = 30000;

// Continues from the hash h passed in, so a caller can pick the start value or chain calls; with n
// of 0 it returns h unchanged.
uint64_t Fnv1a(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// Fills 128 bits from two 64-bit passes over the same key, the second seeded from the first one's
// result so that the halves differ. Changing a constant or the key layout changes the instance
// GUID of every joystick, and GUIDs kept from earlier runs stop matching.
Guid GuidFromHash(const std::vector<uint8_t>& key) {
  uint64_t a = Fnv1a(0xcbf29ce484222325ull, key.data(), key.size());
  uint64_t b = Fnv1a(a ^ 0x9e3779b97f4a7c15ull, key.data(), key.size());
  Guid g;
  g.data1 = uint32_t(a >> 32);
  g.data2 = uint16_t(a >> 16);
  g.data3 = uint16_t(a);
  // Most significant byte first: i = 0 takes bits 56 to 63 of b, i = 7 the lowest eight.
  for (int i = 0; i < 8; ++i) g.data4[i] = uint8_t(b >> (56 - 8 * i));
  return g;
}

// Assembles the first three fields from little-endian bytes by hand, so the result does not depend
// on the host's byte order: the bytes 03 00 00 00 give a data1 of 3.
Guid GuidFromSdl(const SDL_JoystickGUID& sdl) {
  const uint8_t* d = sdl.data;
  Guid g;
  g.data1 = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
  g.data2 = uint16_t(d[4] | d[5] << 8);
  g.data3 = uint16_t(d[6] | d[7] << 8);
  std::memcpy(g.data4, d + 8, 8);
  return g;
}

// What identifies one attached SDL joystick to the game.
struct JoystickIdentity {
  // SDL's device index, which shifts as devices come and go. Use it right after IdentifyJoysticks;
  // the instance GUID is the lasting key.
  int index = -1;
  DeviceInstance instance;
  bool gameController = false;  // read through SDL's controller mapping
};

// Decides between ReadPad and ReadRaw for the device. Wheels, flight sticks and throttles are read
// raw even when SDL has a mapping for them.
bool UsesControllerMapping(int index) {
  if (!SDL_IsGameController(index)) return false;
  switch (SDL_JoystickGetDeviceType(index)) {
    case SDL_JOYSTICK_TYPE_WHEEL:
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
    case SDL_JOYSTICK_TYPE_THROTTLE:
      return false;  // their own axes mean more than a pad's
    default:
      return true;
  }
}

// Identifies every attached joystick. The instance GUID hashes SDL's joystick
// GUID (bus, vendor, product, version, name) with the serial number, or,
// without one, with the device's rank among attached devices of the same SDL
// GUID, so the same device in the same place gets the same GUID every run.
std::vector<JoystickIdentity> IdentifyJoysticks() {
  std::vector<JoystickIdentity> out;
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return out;
  std::vector<SDL_JoystickGUID> seen;
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    // The serial number can only be read from an open joystick. SDL counts opens, so the matching
    // close below does not disturb a handle that an SdlJoystick already holds on the same device.
    SDL_Joystick* joy = SDL_JoystickOpen(i);
    // A device that cannot be opened is left out of the list and does not count towards the rank
    // of later ones.
    if (!joy) continue;
    JoystickIdentity id;
    id.index = i;
    id.gameController = UsesControllerMapping(i);
    SDL_JoystickGUID sdlGuid = SDL_JoystickGetGUID(joy);
    const char* serial = SDL_JoystickGetSerial(joy);
    std::vector<uint8_t> key(sdlGuid.data, sdlGuid.data + 16);
    if (serial && *serial) {
      // The letter keeps the two kinds of key apart, so a serial number cannot produce the same
      // key bytes as a rank.
      key.push_back('s');
      key.insert(key.end(), serial, serial + std::strlen(serial));
    } else {
      // Counts the earlier devices in this pass with the same SDL GUID and no serial number. Two
      // identical pads without serials get ranks 0 and 1 in enumeration order, and so different
      // instance GUIDs.
      int rank = 0;
      for (const SDL_JoystickGUID& g : seen) rank += std::memcmp(g.data, sdlGuid.data, 16) == 0;
      key.push_back('n');
      key.push_back(uint8_t(rank));
      seen.push_back(sdlGuid);
    }
    id.instance.instanceGuid = GuidFromHash(key);
    uint16_t vendor = SDL_JoystickGetVendor(joy);
    uint16_t product = SDL_JoystickGetProduct(joy);
    // One nonzero id is enough to build the GUID from the ids; only when both are 0 does SDL's own
    // GUID stand in.
    id.instance.productGuid =
        (vendor || product) ? ProductGuidFromIds(vendor, product) : GuidFromSdl(sdlGuid);
    id.instance.devType =
        DevTypeFromSdl(SDL_JoystickGetType(joy), id.gameController, SDL_JoystickNumAxes(joy));
    const char* name = SDL_JoystickName(joy);
    CopyName(id.instance.instanceName, kNameLength, name ? name : "Controller");
    // The product name comes from the controller mapping; a device read raw, or a mapping without
    // a name, repeats the instance name.
    const char* productName = id.gameController ? SDL_GameControllerNameForIndex(i) : nullptr;
    CopyName(id.instance.productName, kNameLength, productName ? productName : id.instance.instanceName);
    SDL_JoystickClose(joy);
    out.push_back(id);
  }
  return out;
}

// The state that SDL's event stream gives: keys and mouse. A key or button
// pressed since the last read reads as down once even when it was let go
// again before the read: a tap shorter than a frame still counts.
class EventState {
 public:
  // Runs inside SDL's event watch, on whichever thread adds the event, hence the lock shared with
  // the read methods.
  void Handle(const SDL_Event& e) {
    std::lock_guard lock(mu_);
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        uint8_t code = KeyCodeFromSdlScancode(e.key.keysym.scancode);
        // Code 0 marks a scancode that has no key code here; the event is dropped.
        if (!code) break;
        keys_[code] = e.type == SDL_KEYDOWN ? 0x80 : 0;
        // Key-up clears keys_ but leaves this latch, which only a read or a loss of focus clears.
        // A press and release between two reads therefore still gives 0x80 once, then 0.
        if (e.type == SDL_KEYDOWN) keysPressed_[code] = 0x80;
        break;
      }
      case SDL_MOUSEMOTION:
        // Relative motion adds up until TakeMouse collects it, so events of 3 and 4 between two
        // reads are reported as 7.
        dx_ += e.motion.xrel;
        dy_ += e.motion.yrel;
        break;
      case SDL_MOUSEWHEEL: {
        // Undoes the sign change of flipped scrolling, so the wheel has the same sense on every
        // setup. One step counts 120: two steps up before a read give 240, and a flipped y of -1
        // gives +120.
        int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        wheel_ += y * 120;
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int b = MouseButtonIndex(e.button.button);
        if (b < 0) break;
        buttons_[b] = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        if (e.type == SDL_MOUSEBUTTONDOWN) buttonsPressed_[b] = 0x80;
        break;
      }
      case SDL_WINDOWEVENT:
        // Drops the latches along with the held states, so that a press from before the loss of
        // focus does not show up in a later read. Movement totals are left alone.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          std::memset(keys_, 0, sizeof keys_);
          std::memset(keysPressed_, 0, sizeof keysPressed_);
          std::memset(buttons_, 0, sizeof buttons_);
          std::memset(buttonsPressed_, 0, sizeof buttonsPressed_);
        }
        break;
      default:
        break;
    }
  }

  // Reading consumes the latches. Keyboard devices of the same system share this store, so a short
  // tap is seen only by the first one to read.
  void ReadKeys(uint8_t (&keys)[256]) {
    std::lock_guard lock(mu_);
    for (int i = 0; i < 256; ++i) keys[i] = keys_[i] | keysPressed_[i];
    std::memset(keysPressed_, 0, sizeof keysPressed_);
  }

  // Copies and clears under one lock, so motion arriving meanwhile is counted in the next sample
  // rather than lost. Held buttons stay set; only the press latches and the movement totals are
  // reset.
  void TakeMouse(MouseSample* state) {
    std::lock_guard lock(mu_);
    state->x = dx_;
    state->y = dy_;
    state->z = wheel_;
    for (int i = 0; i < 4; ++i) state->buttons[i] = buttons_[i] | buttonsPressed_[i];
    std::memset(buttonsPressed_, 0, sizeof buttonsPressed_);
    dx_ = dy_ = wheel_ = 0;
  }

 private:
  // SDL numbers the middle button before the right one, while here right is 1 and middle is 2.
  // Buttons beyond X1 give -1, which Handle must check before indexing the four-entry arrays.
  static int MouseButtonIndex(int sdlButton) {
    switch (sdlButton) {
      case SDL_BUTTON_LEFT:
        return 0;
      case SDL_BUTTON_RIGHT:
        return 1;
      case SDL_BUTTON_MIDDLE:
        return 2;
      case SDL_BUTTON_X1:
        return 3;
      default:
        return -1;
    }
  }

  // Guards all the fields below. Handle writes them while the devices read and clear them.
  std::mutex mu_;
  uint8_t keys_[256] = {};
  uint8_t keysPressed_[256] = {};  // 0x80: pressed since the last read
  int32_t dx_ = 0, dy_ = 0, wheel_ = 0;
  uint8_t buttons_[4] = {};
  uint8_t buttonsPressed_[4] = {};
};

// Borrows the system's EventState and gates it with the acquired flag. Events are recorded whether
// or not the keyboard is acquired, so a key already held at Acquire reads as down.
class SdlKeyboard final : public Device {
 public:
  explicit SdlKeyboard(EventState* events) : events_(events) {}
  Result Acquire() override {
    acquired_ = true;
    return Result::kOk;
  }
  Result Unacquire() override {
    acquired_ = false;
    return Result::kOk;
  }
  Result GetKeyboardState(uint8_t (&keys)[256]) override {
    // The caller's array is left untouched on this path.
    if (!acquired_) return Result::kNotAcquired;
    events_->ReadKeys(keys);
    return Result::kOk;
  }
  DeviceCaps GetCapabilities() override {
    return {kCapsAttached, MakeDevType(kDevTypeKeyboard, kSubtypeEnhancedKeyboard), 0, 256, 0};
  }
  bool GetObjectInfo(uint32_t offset, ObjectInfo* info) override {
    return GetKeyboardObjectInfo(offset, info);
  }

 private:
  EventState* events_;
  bool acquired_ = false;
};

class SdlMouse final : public Device {
 public:
  explicit SdlMouse(EventState* events) : events_(events) {}
  Result Acquire() override {
    // Only the change from unacquired to acquired discards. A repeated Acquire on an acquired
    // mouse keeps the movement gathered since the last read. The discard also drops button press
    // latches, but a button still held is reported.
    if (!acquired_) {
      MouseSample discard;  // movement from before the acquire is not reported
      events_->TakeMouse(&discard);
    }
    acquired_ = true;
    return Result::kOk;
  }
  Result Unacquire() override {
    acquired_ = false;
    return Result::kOk;
  }
  Result GetMouseState(MouseSample* state) override {
    if (!acquired_) return Result::kNotAcquired;
    events_->TakeMouse(state);
    return Result::kOk;
  }
  DeviceCaps GetCapabilities() override {
    return {kCapsAttached, MakeDevType(kDevTypeMouse, kSubtypeTraditionalMouse), 3, 4, 0};
  }
  bool GetObjectInfo(uint32_t offset, ObjectInfo* info) override {
    static const char* const kNames[] = {"X Axis", "Y Axis", "Wheel"};
    info->offset = offset;
    // Offsets 0, 4 and 8 are the axes, four bytes each; 12 to 15 are the buttons, one byte each.
    // Offset 8 gives "Wheel", and offset 6 names nothing and returns false.
    if (offset < 12 && offset % 4 == 0) {
      CopyName(info->name, sizeof info->name, kNames[offset / 4]);
      return true;
    }
    if (offset >= 12 && offset < 16) {
      // Button names count from 1: offset 12 is "Button 1", offset 15 is "Button 4".
      std::snprintf(info->name, sizeof info->name, "Button %u", offset - 11);
      return true;
    }
    return false;
  }

 private:
  EventState* events_;
  bool acquired_ = false;
};

// What the force-feedback effects of one joystick share with it. The device
// bumps the generation whenever it reopens the joystick, so effects download
// themselves again to the new handle.
struct FeedbackLink {
  // Null while the joystick is closed. Effects may outlive their device, and this null is how they
  // learn that it is gone.
  SDL_Joystick* joy = nullptr;
  SDL_Haptic* haptic = nullptr;
  unsigned hapticQuery = 0;
  uint32_t generation = 0;
  // Rumble motors driven by the two effects: the constant force turns the
  // low-frequency motor, the sine the high-frequency one.
  uint16_t low = 0, high = 0;
  // Set while at least one motor has a nonzero strength; tells Poll that there is something to
  // renew.
  bool rumbling = false;
  uint32_t lastRumbleMs = 0;

  // SDL takes both motor strengths in one call, so each effect writes its own field and sends the
  // pair. The other effect's motor keeps its strength, and both get a fresh duration.
  Result ApplyRumble() {
    if (!joy) return Result::kInputLost;
    lastRumbleMs = platform::TimeGetTime();
    rumbling = low || high;
    return SDL_JoystickRumble(joy, low, high, kRumbleDurationMs) == 0 ? Result::kOk : Result::kFailed;
  }
};

// A motor has no direction, so the sign is dropped. The result is clamped and scaled to 0..65535:
// -5000 gives 32767, and 20000 gives 65535. Negating in 64 bits keeps the smallest int32 from
// overflowing.
uint16_t MotorStrength(int32_t magnitude) {
  int64_t m = magnitude < 0 ? -int64_t(magnitude) : magnitude;
  if (m > 10000) m = 10000;
  return uint16_t(m * 65535 / 10000);
}

// Plays an effect as a steady motor speed that lasts until Stop, whatever iteration count Start is
// given. Effects of the same kind on one joystick share a motor, so the last push wins.
class RumbleEffect final : public Effect {
 public:
  RumbleEffect(std::shared_ptr<FeedbackLink> link, EffectKind kind, const EffectParams& params)
      : link_(std::move(link)), kind_(kind), magnitude_(params.magnitude) {}
  ~RumbleEffect() override {
    // Silences this effect's motor before the object goes, since Poll would otherwise keep
    // renewing it.
    playing_ = false;
    Push();
  }
  Result Start(uint32_t) override {
    playing_ = true;
    return Push();
  }
  Result Stop() override {
    playing_ = false;
    return Push();
  }
  Result SetParameters(const EffectParams& params) override {
    magnitude_ = params.magnitude;
    return Push();
  }
  bool IsPlaying() override { return playing_ && link_->joy && SDL_JoystickGetAttached(link_->joy); }

 private:
  // Sends strength 0 while stopped, so SetParameters before Start only stores the magnitude and
  // the motor stays still.
  Result Push() {
    uint16_t strength = playing_ ? MotorStrength(magnitude_) : 0;
    (kind_ == EffectKind::kConstantForce ? link_->low : link_->high) = strength;
    return link_->ApplyRumble();
  }

  std::shared_ptr<FeedbackLink> link_;
  EffectKind kind_;
  int32_t magnitude_;
  bool playing_ = false;
};

// Keeps the sign, which gives the force its direction: 5000 becomes 16383 and -10000 becomes
// -32767. Clamping first also keeps the product within 32 bits.
int16_t HapticLevel(int32_t magnitude) {
  if (magnitude > 10000) magnitude = 10000;
  if (magnitude < -10000) magnitude = -10000;
  return int16_t(magnitude * 32767 / 10000);
}

// Keeps the full description of the effect in effect_, so that it can be created again on a new
// haptic handle. The methods that need the device go through Download first; an effect created
// again after a reopen is not playing until Start.
class HapticEffect final : public Effect {
 public:
  HapticEffect(std::shared_ptr<FeedbackLink> link, EffectKind kind, const EffectParams& params)
      : link_(std::move(link)) {
    SDL_HapticDirection dir{};
    dir.type = SDL_HAPTIC_CARTESIAN;
    // The direction is fixed along the X axis; a negative level reverses the force.
    dir.dir[0] = 1;
    if (kind == EffectKind::kConstantForce) {
      effect_.type = SDL_HAPTIC_CONSTANT;
      effect_.constant.direction = dir;
      effect_.constant.length = SDL_HAPTIC_INFINITY;
    } else {
      effect_.type = SDL_HAPTIC_SINE;
      effect_.periodic.direction = dir;
      effect_.periodic.length = SDL_HAPTIC_INFINITY;
      // SDL wants milliseconds: 20000 us gives 20, and anything under 1000 us is raised to 1 so
      // the period is not 0. SetParameters does not change the period later.
      effect_.periodic.period = uint16_t(params.periodUs / 1000 ? params.periodUs / 1000 : 1);
    }
    // Has to follow the type assignment above, because Store picks the union member by
    // effect_.type.
    Store(params);
  }
  ~HapticEffect() override {
    // An id from an earlier handle must not be used: closing that handle already freed the effect,
    // and the same number may now belong to another one.
    if (Current()) SDL_HapticDestroyEffect(link_->haptic, id_);
  }
  // Creates the effect on the first call and again whenever the generation has moved on; otherwise
  // it does nothing. After a failure id_ is negative, so the next call tries again.
  bool Download() {
    if (!link_->haptic) return false;
    if (!Current()) {
      id_ = SDL_HapticNewEffect(link_->haptic, &effect_);
      generation_ = link_->generation;
      started_ = false;
    }
    return id_ >= 0;
  }
  Result Start(uint32_t iterations) override {
    if (!Download()) return Result::kInputLost;
    // An iteration count of 0 means play without end.
    if (SDL_HapticRunEffect(link_->haptic, id_, iterations ? iterations : SDL_HAPTIC_INFINITY) != 0)
      return Result::kFailed;
    started_ = true;
    return Result::kOk;
  }
  Result Stop() override {
    if (!Download()) return Result::kInputLost;
    started_ = false;
    return SDL_HapticStopEffect(link_->haptic, id_) == 0 ? Result::kOk : Result::kFailed;
  }
  Result SetParameters(const EffectParams& params) override {
    Store(params);
    if (!Download()) return Result::kInputLost;
    return SDL_HapticUpdateEffect(link_->haptic, id_, &effect_) == 0 ? Result::kOk : Result::kFailed;
  }
  bool IsPlaying() override {
    if (!Download()) return false;
    // Where the device cannot report status, the answer is the last Start or Stop, so an effect
    // that ran out by itself still counts as playing.
    if (link_->hapticQuery & SDL_HAPTIC_STATUS) return SDL_HapticGetEffectStatus(link_->haptic, id_) == 1;
    return started_;
  }

 private:
  // True only if id_ was created on the haptic handle that is open now.
  bool Current() const { return id_ >= 0 && generation_ == link_->generation && link_->haptic; }
  void Store(const EffectParams& params) {
    if (effect_.type == SDL_HAPTIC_CONSTANT) {
      effect_.constant.level = HapticLevel(params.magnitude);
    } else {
      effect_.periodic.magnitude = HapticLevel(params.magnitude);
    }
  }

  std::shared_ptr<FeedbackLink> link_;
  SDL_HapticEffect effect_{};
  int id_ = -1;
  uint32_t generation_ = 0;
  bool started_ = false;
};

// A pad read through SDL's controller mapping has the layout of the common
// console pads: sticks on X/Y and RX/RY, both triggers on Z (left trigger
// toward 65535, right toward 0), the d-pad as POV 0.
constexpr SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,
    SDL_CONTROLLER_BUTTON_PADDLE2,
    SDL_CONTROLLER_BUTTON_PADDLE3,
    SDL_CONTROLLER_BUTTON_PADDLE4,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
};
// The position in kPadButtons is the button number: it indexes JoystickState::buttons, the bits of
// buttonMask and kPadButtonNames. Keep both tables in the same order, and within 32 entries for
// the mask.
constexpr int kPadButtonCount = int(sizeof kPadButtons / sizeof kPadButtons[0]);
const char* const kPadButtonNames[kJoyButtons] = {
    "A",        "B",        "X",          "Y",           "Left Shoulder", "Right Shoulder",
    "Back",     "Start",    "Left Stick", "Right Stick", "Guide",         "Misc",
    "Paddle 1", "Paddle 2", "Paddle 3",   "Paddle 4",    "Touchpad"};
const char* const kPadAxisNames[kJoyAxes] = {"Left Stick X",  "Left Stick Y", "Triggers", "Right Stick X",
                                             "Right Stick Y", nullptr,        nullptr,    nullptr};

// Shifts SDL's signed range to 0..65535: -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
int32_t AxisValue(int16_t sdl) {
  return int32_t(sdl) + 32768;
}

// Hundredths of a degree, clockwise from up. Combinations that are no direction, such as up with
// down from a d-pad, read as centred.
uint32_t PovFromHat(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return kPovCentred;
  }
}

// One joystick, read through the controller mapping when pad_ is set and raw otherwise. The object
// survives an unplug: Acquire looks for the same instance GUID and opens it afresh, while link_
// carries the new handles to existing effects.
class SdlJoystick final : public Device {
 public:
  explicit SdlJoystick(const JoystickIdentity& id) : id_(id), link_(std::make_shared<FeedbackLink>()) {}
  ~SdlJoystick() override { Close(); }

  bool Open(int index) {
    Close();
    joy_ = SDL_JoystickOpen(index);
    if (!joy_) return false;
    // If this open fails, pad_ stays null and the device is laid out and read raw.
    if (id_.gameController) pad_ = SDL_GameControllerOpen(index);
    BuildLayout();
    link_->joy = joy_;
    // Marks the effect ids of any earlier handle as stale, so each HapticEffect is created again
    // on its next use.
    ++link_->generation;
    rumble_ = SDL_JoystickHasRumble(joy_) == SDL_TRUE;
    if (SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(joy_) == 1) {
      SDL_Haptic* h = SDL_HapticOpenFromJoystick(joy_);
      unsigned query = h ? SDL_HapticQuery(h) : 0;
      // Haptics are kept only when the device can play a constant force. Otherwise the handle is
      // closed, and CreateEffect can fall back to rumble.
      if (query & SDL_HAPTIC_CONSTANT) {
        link_->haptic = h;
        link_->hapticQuery = query;
      } else if (h) {
        SDL_HapticClose(h);
      }
    }
    return true;
  }

  Result Acquire() override {
    // Reopening enumerates and opens the attached joysticks, so it is tried only when the present
    // handle is gone.
    if (!Attached() && !Reopen()) return Result::kInputLost;
    acquired_ = true;
    return Result::kOk;
  }
  Result Unacquire() override {
    acquired_ = false;
    return Result::kOk;
  }
  Result Poll() override {
    // Refreshes the values that GetJoystickState returns; that method does not update SDL itself.
    SDL_JoystickUpdate();
    // Comes before the acquired check, so a running rumble is renewed even while the device is not
    // acquired.
    if (link_->rumbling && platform::TimeGetTime() - link_->lastRumbleMs > kRumbleRefreshMs)
      link_->ApplyRumble();
    if (!acquired_) return Result::kNotAcquired;
    return Attached() ? Result::kOk : Result::kInputLost;
  }

  Result GetJoystickState(JoystickState* out) override {
    if (!acquired_) return Result::kNotAcquired;
    if (!Attached()) {
      // Losing the device also drops the acquisition: this read gives kInputLost, later ones
      // kNotAcquired until Acquire succeeds.
      acquired_ = false;
      return Result::kInputLost;
    }
    JoystickState s;
    // Axes and POVs the device lacks keep these centred values, as the read methods fill in only
    // what the layout has.
    for (int32_t& a : s.axes) a = kAxisCentre;
    for (uint32_t& p : s.pov) p = kPovCentred;
    if (pad_)
      ReadPad(&s);
    else
      ReadRaw(&s);
    *out = s;
    return Result::kOk;
  }

  DeviceCaps GetCapabilities() override {
    DeviceCaps caps;
    caps.flags = (Attached() ? kCapsAttached : 0) | (link_->haptic || rumble_ ? kCapsForceFeedback : 0);
    caps.devType = id_.instance.devType;
    caps.axes = uint32_t(CountBits(layout_.axisMask));
    caps.buttons = uint32_t(CountBits(layout_.buttonMask));
    caps.povs = uint32_t(layout_.povs);
    return caps;
  }

  bool GetObjectInfo(uint32_t offset, ObjectInfo* info) override {
    return GetJoystickObjectInfo(layout_, offset, info);
  }

  Result SetAutoCenter(bool on) override {
    // A device without an autocentre control reports success, so callers need no special case for
    // it.
    if (!link_->haptic || !(link_->hapticQuery & SDL_HAPTIC_AUTOCENTER)) return Result::kOk;
    return SDL_HapticSetAutocenter(link_->haptic, on ? 100 : 0) == 0 ? Result::kOk : Result::kFailed;
  }

  std::unique_ptr<Effect> CreateEffect(EffectKind kind, const EffectParams& params) override {
    if (link_->haptic) {
      unsigned need = kind == EffectKind::kConstantForce ? SDL_HAPTIC_CONSTANT : SDL_HAPTIC_SINE;
      // With haptics open there is no fallback to rumble: a device that has constant force but no
      // sine gives null for a sine effect.
      if (!(link_->hapticQuery & need)) return nullptr;
      auto effect = std::make_unique<HapticEffect>(link_, kind, params);
      // Creates the effect on the device at once, so that a refusal shows here as null and not at
      // the first Start.
      if (!effect->Download()) return nullptr;
      return effect;
    }
    if (rumble_) return std::make_unique<RumbleEffect>(link_, kind, params);
    return nullptr;
  }

 private:
  bool Attached() const { return joy_ && SDL_JoystickGetAttached(joy_); }

  // A device that was unplugged and plugged in again comes back under the
  // same instance GUID.
  bool Reopen() {
    for (const JoystickIdentity& id : IdentifyJoysticks()) {
      // Open closes the old handles before it takes the new ones. Only the index comes from this
      // fresh list; id_ keeps the original identity.
      if (id.instance.instanceGuid == id_.instance.instanceGuid) return Open(id.index);
    }
    return false;
  }

  // The haptic handle was opened from the joystick, so it is closed first. The link is cleared for
  // effects that are still alive, and since every handle ends up null, calling this again does
  // nothing.
  void Close() {
    if (link_->haptic) SDL_HapticClose(link_->haptic);
    link_->haptic = nullptr;
    link_->hapticQuery = 0;
    link_->joy = nullptr;
    link_->rumbling = false;
    if (pad_) SDL_GameControllerClose(pad_);
    if (joy_) SDL_JoystickClose(joy_);
    pad_ = nullptr;
    joy_ = nullptr;
  }

  void BuildLayout() {
    layout_ = JoystickLayout{};
    if (pad_) {
      auto has = [&](SDL_GameControllerAxis a) { return SDL_GameControllerHasAxis(pad_, a) == SDL_TRUE; };
      // Bit n stands for axis n. Z is present when the pad has either trigger, as both share that
      // axis.
      layout_.axisMask =
          (has(SDL_CONTROLLER_AXIS_LEFTX) ? 1u : 0u) | (has(SDL_CONTROLLER_AXIS_LEFTY) ? 2u : 0u) |
          (has(SDL_CONTROLLER_AXIS_TRIGGERLEFT) || has(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) ? 4u : 0u) |
          (has(SDL_CONTROLLER_AXIS_RIGHTX) ? 8u : 0u) | (has(SDL_CONTROLLER_AXIS_RIGHTY) ? 16u : 0u);
      for (int b = 0; b < kPadButtonCount; ++b)
        if (SDL_GameControllerHasButton(pad_, kPadButtons[b])) layout_.buttonMask |= 1u << b;
      layout_.povs = SDL_GameControllerHasButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_UP) ? 1 : 0;
      layout_.axisNames = kPadAxisNames;
      layout_.buttonNames = kPadButtonNames;
      return;
    }
    int axes = SDL_JoystickNumAxes(joy_);
    int buttons = SDL_JoystickNumButtons(joy_);
    int hats = SDL_JoystickNumHats(joy_);
    axes = axes < 0 ? 0 : axes > kJoyAxes ? kJoyAxes : axes;
    buttons = buttons < 0 ? 0 : buttons > kJoyButtons ? kJoyButtons : buttons;
    layout_.axisMask = (1u << axes) - 1;
    // Shifting a 32-bit value by 32 is undefined, so a full set of buttons gets its own case; 10
    // buttons give 0x3FF.
    layout_.buttonMask = buttons == 32 ? 0xFFFFFFFFu : (1u << buttons) - 1;
    layout_.povs = hats < 0 ? 0 : hats > kJoyPovs ? kJoyPovs : hats;
  }

  void ReadPad(JoystickState* s) {
    auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(pad_, a); };
    if (layout_.axisMask & 1) s->axes[0] = AxisValue(axis(SDL_CONTROLLER_AXIS_LEFTX));
    if (layout_.axisMask & 2) s->axes[1] = AxisValue(axis(SDL_CONTROLLER_AXIS_LEFTY));
    if (layout_.axisMask & 4) {
      // The triggers pull against each other, so pressing both equally reads as centre. The clamp
      // keeps the sum within 0..65535 at the ends.
      int32_t z =
          kAxisCentre + axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) - axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
      s->axes[2] = z < 0 ? 0 : z > 65535 ? 65535 : z;
    }
    if (layout_.axisMask & 8) s->axes[3] = AxisValue(axis(SDL_CONTROLLER_AXIS_RIGHTX));
    if (layout_.axisMask & 16) s->axes[4] = AxisValue(axis(SDL_CONTROLLER_AXIS_RIGHTY));
    for (int b = 0; b < kPadButtonCount; ++b)
      if (SDL_GameControllerGetButton(pad_, kPadButtons[b])) s->buttons[b] = 0x80;
    if (layout_.povs) {
      // Rebuilds a hat value from the four d-pad buttons, so both read paths share PovFromHat: up
      // and right together give 4500.
      uint8_t hat = 0;
      if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
      if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
      if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
      if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
      s->pov[0] = PovFromHat(hat);
    }
  }

  void ReadRaw(JoystickState* s) {
    for (int a = 0; a < kJoyAxes; ++a)
      if ((layout_.axisMask >> a) & 1) s->axes[a] = AxisValue(SDL_JoystickGetAxis(joy_, a));
    for (int b = 0; b < kJoyButtons; ++b)
      if (((layout_.buttonMask >> b) & 1) && SDL_JoystickGetButton(joy_, b)) s->buttons[b] = 0x80;
    for (int p = 0; p < layout_.povs; ++p) s->pov[p] = PovFromHat(SDL_JoystickGetHat(joy_, p));
  }

  JoystickIdentity id_;
  std::shared_ptr<FeedbackLink> link_;
  SDL_Joystick* joy_ = nullptr;
  SDL_GameController* pad_ = nullptr;
  JoystickLayout layout_;
  bool acquired_ = false;
  bool rumble_ = false;
};

// Owns the SDL subsystems and the event store, and creates the devices that use them. Since the
// devices point into events_ and the watch holds this object's address, it must stay in place and
// outlive them.
class SdlInputSystem final : public InputSystem {
 public:
  // Fails only when events cannot start; joystick and haptic support are optional. Each success is
  // noted in subsystems_, so the destructor quits just what was started.
  bool Init(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    subsystems_ |= SDL_INIT_EVENTS;
    // Without joystick support the keyboard and mouse still work.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0)
      subsystems_ |= SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) subsystems_ |= SDL_INIT_HAPTIC;
    SDL_AddEventWatch(&SdlInputSystem::Watch, this);
    return true;
  }

  ~SdlInputSystem() override {
    // The watch goes first, so that no event reaches events_ while the object is being torn down.
    if (subsystems_ & SDL_INIT_EVENTS) SDL_DelEventWatch(&SdlInputSystem::Watch, this);
    if (subsystems_ & SDL_INIT_HAPTIC) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    if (subsystems_ & SDL_INIT_JOYSTICK) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    if (subsystems_ & SDL_INIT_EVENTS) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }

  // Keyboard and mouse come first, whether or not such hardware is attached. Entries beyond max
  // are dropped, and the return value counts only those written.
  int EnumDevices(DeviceInstance* out, int max) override {
    int n = 0;
    auto add = [&](const DeviceInstance& d) {
      if (n < max) out[n++] = d;
    };
    DeviceInstance keyboard;
    keyboard.instanceGuid = keyboard.productGuid = kSysKeyboardGuid;
    keyboard.devType = MakeDevType(kDevTypeKeyboard, kSubtypeEnhancedKeyboard);
    CopyName(keyboard.instanceName, kNameLength, "Keyboard");
    CopyName(keyboard.productName, kNameLength, "Keyboard");
    add(keyboard);
    DeviceInstance mouse;
    mouse.instanceGuid = mouse.productGuid = kSysMouseGuid;
    mouse.devType = MakeDevType(kDevTypeMouse, kSubtypeTraditionalMouse);
    CopyName(mouse.instanceName, kNameLength, "Mouse");
    CopyName(mouse.productName, kNameLength, "Mouse");
    add(mouse);
    for (const JoystickIdentity& id : IdentifyJoysticks()) add(id.instance);
    return n;
  }

  // Joysticks are identified anew on each call, so the index is current when Open uses it. An
  // unknown GUID or a failed open gives null.
  std::unique_ptr<Device> CreateDevice(const Guid& guid) override {
    if (guid == kSysKeyboardGuid) return std::make_unique<SdlKeyboard>(&events_);
    if (guid == kSysMouseGuid) return std::make_unique<SdlMouse>(&events_);
    for (const JoystickIdentity& id : IdentifyJoysticks()) {
      if (!(id.instance.instanceGuid == guid)) continue;
      auto joy = std::make_unique<SdlJoystick>(id);
      if (!joy->Open(id.index)) return nullptr;
      return joy;
    }
    return nullptr;
  }

 private:
  // SDL ignores the result of an event watch, so the event still reaches the program's own queue.
  static int SDLCALL Watch(void* self, SDL_Event* e) {
    static_cast<SdlInputSystem*>(self)->events_.Handle(*e);
    return 0;
  }

  uint32_t subsystems_ = 0;
  EventState events_;
};

}  // namespace

// Returns null if SDL's event subsystem does not start; the reason goes to error, which may be
// null.
std::unique_ptr<InputSystem> CreateSdlInputSystem(std::string* error) {
  auto system = std::make_unique<SdlInputSystem>();
  if (!system->Init(error)) return nullptr;
  return system;
}

}  // namespace platform::input
