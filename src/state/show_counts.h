#pragma once

#include <cstdint>

// Show counts of the object groups and marker indices that mission scripts
// switch: a dynamic prop of a group is drawn while the group's count is above
// 0; a marker index is shown while its count is above 0. The race load and
// restart set every count to 1; scripts raise and lower them.
constexpr int kShowCountSlots = 256;
extern int32_t GroupShowCounts[kShowCountSlots];
extern int32_t MarkerShowCounts[kShowCountSlots];

// Every count to 1.
void ResetShowCounts();
