// "CtrlDefaults.ini" beside the game: the bindings a keyboard and a common
// generic USB pad start with when the player has saved none of his own.
#include <stdexcept>
#include <string>

#include "demodata.h"
#include "frame/ctrl_mappings.h"
#include "platform/input/input_system.h"

namespace {

using namespace platform::input;

// Instance GUID of the pad's section: no real device has it, so the pad is
// found by its product GUID.
constexpr Guid kGenericPadSection = {0xEC000001, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 1}};
// A widespread generic USB pad (vendor 0x0079, product 0x0006).
constexpr uint16_t kGenericPadVendor = 0x0079;
constexpr uint16_t kGenericPadProduct = 0x0006;

void WriteDevice(InputDevice& d, const DefaultBindingTable& table, const std::string& file) {
  d.deadZone = 10;
  d.autoReverse = 1;
  d.forceFeedbackWanted = 0;
  ApplyDefaultTable(d, table);
  if (!WriteCtrlMappingsSection(d, file)) throw std::runtime_error("cannot write " + file);
}

void WriteCtrlDefaults(const demodata::Tree& tree) {
  std::string file = tree.game + "/CtrlDefaults.ini";

  InputDevice keyboard;
  keyboard.kind = 0;
  keyboard.instance.instanceGuid = keyboard.instance.productGuid = kSysKeyboardGuid;
  CopyName(keyboard.instance.instanceName, kNameLength, "Keyboard");
  keyboard.useMode = 0;
  WriteDevice(keyboard, kKeyboardDefaults, file);

  InputDevice pad;
  pad.kind = 1;
  pad.instance.instanceGuid = kGenericPadSection;
  pad.instance.productGuid = ProductGuidFromIds(kGenericPadVendor, kGenericPadProduct);
  CopyName(pad.instance.instanceName, kNameLength, "Generic USB Gamepad");
  pad.useMode = 0;
  WriteDevice(pad, kGamepadDefaults, file);
}

demodata::Registrar r(20, "ctrl_defaults", WriteCtrlDefaults);

}  // namespace
