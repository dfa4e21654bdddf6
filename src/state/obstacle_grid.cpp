/*
 * Defines the single obstacle-list record, which starts with null arrays and zero counts.
 */
#include "state/obstacle_grid.h"

ObstacleGridRecord ObstacleGrid;
