/*
 * Defines the storage of the one global StatusScaling record.
 */
#include "hud/status_scaling.h"

StatusScalingRecord StatusScaling;
