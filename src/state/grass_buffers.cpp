/*
 * Defines the one grass buffer record, empty until buffers are made.
 */
#include "state/grass_buffers.h"

GrassBuffersRecord GrassBuffers;
