#pragma once

#include <cstdint>

// The registry reads of the game (RegOpenKeyExA + RegQueryValueExA). Linux
// has no registry, so every value is "not found" and the callers take their
// documented fallback (for "Language": the user's locale).

namespace platform {

// Reads a text value below HKEY_LOCAL_MACHINE, e.g. key
// "Software\Quellwerk\EmberChase", value "Language". Always false; the
// buffer is left untouched.
bool RegQueryLocalMachineString(const char* key, const char* valueName, char* buffer, uint32_t size);

}  // namespace platform
