#pragma once

// The cockpit of the watched car in the cockpit camera. The cockpit models
// follow with the cockpit view; the race frame already calls it.
void DrawInCarCockpit();
