#pragma once

#include <functional>
#include <string>
#include <string_view>

// The debug log: printf-style lines handed to one sink. By default the sink
// writes nothing; start-up opens "emberchase.log" in the data folder when the
// settings ask for logging. Safe to call from any thread.

#if defined(__GNUC__)
#define EC_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define EC_PRINTF_FORMAT(fmt_index, first_arg)
#endif

void DebugLog(const char* format, ...) EC_PRINTF_FORMAT(1, 2);

// Opens (appends to) a log file as the sink; false when it cannot be opened.
bool DebugLogOpenFile(const std::string& path);
// Back to the sink that writes nothing.
void DebugLogClose();

// Test hook: every formatted line also goes to `capture` while it is set.
void DebugLogSetCapture(std::function<void(std::string_view)> capture);
