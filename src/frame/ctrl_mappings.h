#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "frame/input.h"

// Controller mappings: the default bindings of each kind of device, the
// mapping files "CtrlMappings.ini" (per-machine data folder) and
// "CtrlDefaults.ini" (current folder), the bindings' display names, and the
// capture of a new binding for the controls dialog.

// A binding of a default table: type, device, index.
struct DefaultBinding {
  int16_t type;
  int16_t device;
  int16_t index;
};
using DefaultBindingTable = std::array<DefaultBinding, kInputBindings>;

extern const DefaultBindingTable kKeyboardDefaults;
extern const DefaultBindingTable kGamepadDefaults;
extern const DefaultBindingTable kWheelDefaults;
extern const DefaultBindingTable kPedalDefaults;
extern const DefaultBindingTable kXbox360Defaults;

// Default settings and active bindings of a new device, by its kind, product
// and device type.
void CreateDeviceDefaults(InputDevice& device);
// Which of the first 16 buttons, the eight axes and the four POVs the
// controller has (presentObjects, buttonCount).
void ProbeControllerObjects(InputDevice& device);
// `table` with its axis entries 0-3 read as "the n-th axis the device has";
// an entry whose axis the device lacks becomes unbound.
DefaultBindingTable AdaptDefaultAxes(const DefaultBindingTable& table, const InputDevice& device);

// Reads the port's settings and bindings from "CtrlMappings.ini", else from
// "CtrlDefaults.ini" (a section of the device's instance GUID, else one of
// the same product); without either the defaults stay. Ports without a
// device and numbers beyond 3 are ignored.
void LoadCtrlMappings(int port);
// Writes the port's section of "CtrlMappings.ini"; false (logged) when it
// could not, and then the file is as it was. A file that is there but
// cannot be read is never replaced.
bool SaveCtrlMappings(int port);
// Writes the device's section (settings and active bindings, in the order
// the game reads them) into a mapping file, keeping every other line; false
// when the file cannot be read or written.
bool WriteCtrlMappingsSection(const InputDevice& device, const std::string& file);
// Sets the active bindings to a table's (sign 0) and names them.
void ApplyDefaultTable(InputDevice& device, const DefaultBindingTable& table);

// Fills the names of the active (working false) or working bindings.
void BuildBindingNames(InputDevice& device, bool working);

// Unbinds the port's other working bindings that use the same input as the
// one about to be stored into binding k (the pairs 0-1, 2-3, 4-5 may share
// an axis; actions 6-31 on one axis may use both sides). Returns the first
// binding it cleared, or -1.
int UnbindConflicts(int k, int port, int type, int device, int index, int sign);

// WaitForInputBinding's result when the player quit the game while it
// waited.
constexpr int kWaitBindingQuit = -2;
// Blocks until the player pressed an input (key, button, POV direction or a
// moved axis) on the keyboard or on the port's controller, after everything
// was released, and stores it into working binding k; Escape unbinds k.
// Returns the first other binding that lost its input to it, or -1;
// kWaitBindingQuit when the quit flag was set meanwhile.
int WaitForInputBinding(int port, int k);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
void FormatGuid(const platform::input::Guid& guid, char* buffer, size_t size);

// Folder of "CtrlMappings.ini": the per-machine data folder.
std::string CtrlMappingsFolder();
// Test hook: use `folder` instead (null: back to the data folder).
void SetCtrlMappingsFolder(const char* folder);
