/*
 * Holds the renderer's one global hook table, in which every hook starts empty.
 */
#include "render/render_hooks.h"

RenderHooks g_RenderHooks;
