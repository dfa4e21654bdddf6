/*
 * Defines the shared overlay scaling, which starts inactive at scale 1.
 */
#include "state/status_scaling.h"

StatusScalingRecord StatusScaling;
