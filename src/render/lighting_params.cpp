#include "render/lighting_params.h"

LightingValues Lighting;
