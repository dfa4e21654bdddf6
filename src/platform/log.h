#pragma once

#include <string_view>

// Diagnostic lines of the platform layers (a shader that does not compile, a
// refused reset, ...). They go to one sink that the game installs at
// start-up, its debug log; without a sink they go nowhere.

namespace platform {

using LogSink = void (*)(std::string_view line);
void SetLogSink(LogSink sink);

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Log(const char* format, ...);

}  // namespace platform
