#pragma once

#include <cstdint>

// The average colour (0xRRGGBB) of scenario texture `index`, read from its
// smallest mip level; 0x808080 for a missing texture or one whose format
// holds no plain colours. Kept per texture until the texture changes.
uint32_t ScenarioTextureColour(int32_t index);
