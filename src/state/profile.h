#pragma once

#include <cstdint>

// The player's profile: 86 signed 32-bit slots of progress and preferences.
// The front end holds it, loads and saves it; lower subsystems read the
// options they need through CurrentProfile.

constexpr int kProfileSlotCount = 86;
constexpr int kProfileGameOptionsSlot = 23;  // GameOptions 0..15 follow
constexpr int kGameOptionCount = 16;

struct Profile {
  int32_t slots[kProfileSlotCount] = {};

  int32_t GameOption(int n) const { return slots[kProfileGameOptionsSlot + n]; }
  void SetGameOption(int n, int32_t v) { slots[kProfileGameOptionsSlot + n] = v; }
};

// The front end's current profile; null before the front end exists.
extern Profile* CurrentProfile;
