/*
 * Chooses which input system callers get, and builds the names and GUIDs that backends share.
 * OpenInputSystem looks at two globals set by the install functions before it creates an SDL
 * system, and CloseInputSystem checks one of them before deleting. The object info functions turn
 * a state offset into a name of bounded length.
 */
#include "platform/input/input_system.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/input/keys.h"
#include "platform/input/sdl_input.h"

namespace platform::input {

const Guid kSysKeyboardGuid = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const Guid kSysMouseGuid = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Vendor 0x1234 and product 0x5678 give a first field of 0x56781234. The cast precedes the shift
// so that a product of 0x8000 or more does not reach the sign bit of an int.
Guid ProductGuidFromIds(uint16_t vendor, uint16_t product) {
  return Guid{uint32_t(product) << 16 | vendor, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
}

namespace {
InputSystem* g_installed = nullptr;
std::string g_installedFailure;
}  // namespace

InputSystem* OpenInputSystem(std::string* error) {
  // Tested first, so a set failure wins even while a system is installed.
  if (!g_installedFailure.empty()) {
    if (error) *error = g_installedFailure;
    return nullptr;
  }
  if (g_installed) return g_installed;
  return CreateSdlInputSystem(error).release();
}

void CloseInputSystem(InputSystem* system) {
  // Close an installed system before uninstalling it: once g_installed has changed, this deletes
  // the object.
  if (system && system != g_installed) delete system;
}

void InstallInputSystem(InputSystem* system) {
  g_installed = system;
}
void InstallInputSystemFailure(const std::string& error) {
  g_installedFailure = error;
}

void CopyName(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = src ? std::strlen(src) : 0;
  if (n >= size) n = size - 1;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

bool GetKeyboardObjectInfo(uint32_t offset, ObjectInfo* info) {
  const char* name = KeyName(offset);
  if (!name) return false;
  info->offset = offset;
  CopyName(info->name, sizeof info->name, name);
  return true;
}

int CountBits(uint32_t mask) {
  return std::popcount(mask);
}

// Axes lie below 32, POVs from 32 to 47, buttons from 48. Offset 36 is POV 1, "Hat Switch 2";
// offset 50 is button 2, "Button 3". An offset inside a 4-byte axis or POV, such as 5, is refused.
// info->offset is set even when the result is false.
bool GetJoystickObjectInfo(const JoystickLayout& layout, uint32_t offset, ObjectInfo* info) {
  static const char* const kAxisNames[kJoyAxes] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                                   "Y Rotation", "Z Rotation", "Slider", "Slider 2"};
  info->offset = offset;
  if (offset < PovOffset(0)) {
    if (offset % 4) return false;
    int axis = int(offset / 4);
    if (!((layout.axisMask >> axis) & 1)) return false;
    const char* name = layout.axisNames && layout.axisNames[axis] ? layout.axisNames[axis] : kAxisNames[axis];
    CopyName(info->name, sizeof info->name, name);
    return true;
  }
  if (offset < ButtonOffset(0)) {
    if (offset % 4) return false;
    int pov = int((offset - PovOffset(0)) / 4);
    if (pov >= layout.povs) return false;
    if (pov == 0)
      CopyName(info->name, sizeof info->name, "Hat Switch");
    else
      std::snprintf(info->name, sizeof info->name, "Hat Switch %d", pov + 1);
    return true;
  }
  int button = int(offset - ButtonOffset(0));
  if (button >= kJoyButtons || !((layout.buttonMask >> button) & 1)) return false;
  if (layout.buttonNames && layout.buttonNames[button])
    CopyName(info->name, sizeof info->name, layout.buttonNames[button]);
  else
    std::snprintf(info->name, sizeof info->name, "Button %d", button + 1);
  return true;
}

}  // namespace platform::input
