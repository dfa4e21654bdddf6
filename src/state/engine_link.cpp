/*
 * Queues notifications in the order of posting and hands them out from the front.
 */
#include "state/engine_link.h"

EngineLinkRecord EngineLink;

void PostNotification(const char* name, int32_t value) {
  // A null name is stored as an empty string.
  EngineLink.Notifications.push_back(FE_Notification{name ? name : "", value});
}

bool TakeNotification(FE_Notification* out) {
  if (EngineLink.Notifications.empty()) return false;
  *out = std::move(EngineLink.Notifications.front());
  EngineLink.Notifications.pop_front();
  return true;
}
