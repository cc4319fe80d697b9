// The window display's module: the SDL2 back end is built apart from the program and loaded
// only when a run uses the window, so that other runs never load SDL2 and its libraries.
#pragma once

#include "host/backend.h"
#include "host/module.h"

// The module's file, next to the program in the build tree and in lib/vgaspin when installed.
inline constexpr const char* kWindowModuleFile = "vgaspin-window.so";
// Its one entry (a TModuleEntry): the back end.
inline constexpr const char* kWindowModuleEntry = "VgaspinWindowDisplay";
