/*
 * Fills the flat slot array with a new profile's defaults and splits or joins 64-bit values across
 * two neighbouring slots.
 */
#include "state/profile.h"

Profile* CurrentProfile = nullptr;

void Profile::Reset() {
  static const int32_t kRaceOptions[kRaceOptionCount] = {1, 1, 2, 0, 3, 5, 1, 1, 0, 0, 1, 1, 1, 1, 0};
  static const int32_t kGameOptions[kGameOptionCount] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 80, 20, 80, 100, 1, 0};
  static const int32_t kWorking[4] = {0, 1, 0, 10};
  for (int i = 0; i < kProfileRaceOptionsSlot; ++i) slots[i] = 0;
  for (int i = 0; i < kRaceOptionCount; ++i) slots[kProfileRaceOptionsSlot + i] = kRaceOptions[i];
  for (int i = 0; i < kGameOptionCount; ++i) slots[kProfileGameOptionsSlot + i] = kGameOptions[i];
  // Clears slots 39 to 52, float totals included, since all-zero bits read as 0.0f.
  for (int i = kProfilePlayerStatsSlot; i < kProfileWorkingSlot; ++i) slots[i] = 0;
  for (int i = 0; i < 16; ++i) slots[kProfileWorkingSlot + i] = kWorking[i % 4];
  for (int i = 0; i < kCollectableCount; ++i) slots[kProfileCollectablesSlot + i] = 0;
  for (int i = 0; i < kSplitSelCount; ++i) slots[kProfileSplitSelsSlot + i] = 2;
}

int64_t Profile::Get64(int slot) const {
  // Widening through uint32_t stops a negative low word from sign-extending over the high one: low
  // -1, high 0 gives 4294967295.
  return int64_t(uint64_t(uint32_t(slots[slot])) | uint64_t(uint32_t(slots[slot + 1])) << 32);
}

void Profile::Set64(int slot, int64_t v) {
  slots[slot] = int32_t(uint32_t(uint64_t(v)));
  slots[slot + 1] = int32_t(uint32_t(uint64_t(v) >> 32));
}
