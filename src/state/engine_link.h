#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace KTB {
class CF_NDDataSet;
}
namespace QorGui {
class GuiContext;
}

// What the engine and the front end exchange. The engine posts named
// notifications with one integer; the front end's main loop hands them,
// oldest first, to FE_Interface::EngineNotification at the start of its next
// frame. The front end answers a paused race through the paused flag, the
// map-screen flag and the engine command word. Main thread only.

struct FE_Notification {
  std::string Name;
  int32_t Value = 0;
};

// Engine commands, read by the race frame only while the race is paused.
enum : int32_t {
  kEngineCommandNone = 0,
  kEngineCommandResume = 1,
  kEngineCommandRestart = 2,  // restart the race in place
  kEngineCommandMapScreen = 3,
};

struct EngineLinkRecord {
  std::deque<FE_Notification> Notifications;
  uint8_t Paused = 0;     // a front-end screen pauses the race
  uint8_t MapScreen = 0;  // the paused race shows the map screen (the overview frame)
  int32_t EngineCommand = kEngineCommandNone;
  // The GUI controller's current port (0..3): the first player's input port.
  int32_t ControllerPort = 0;
  // The front end's data set, where the status cells (3, 2, 1) and (3, 4, 1)
  // live; null before the front end exists.
  KTB::CF_NDDataSet* DataSet = nullptr;
  // The front end's GUI context, where the scripts' dialogs live; null
  // before the front end exists.
  QorGui::GuiContext* GuiContext = nullptr;
};
extern EngineLinkRecord EngineLink;

// Appends a notification with a copy of the name.
void PostNotification(const char* name, int32_t value);
// Takes the oldest notification off the queue; false when it is empty.
bool TakeNotification(FE_Notification* out);
