/*
 * Stub registry lookup that fails every query without touching its arguments.
 */
#include "platform/registry.h"

namespace platform {

bool RegQueryLocalMachineString(const char*, const char*, char*, uint32_t) {
  return false;
}

}  // namespace platform
