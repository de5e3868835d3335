#pragma once

#include <cstdint>

// The two functions the hook library "Core.dll" exports with C linkage. The program loads
// the library from its folder at run time and calls them by name.
extern "C" {
// Starts delivering packet texts and content-type notes to the message window; pid is
// the program's own process id. Returns 0 when capture runs, anything else on failure.
std::int32_t StartHook(std::int32_t pid);
// Stops the delivery. Returns 0 on success.
std::int32_t EndHook();
}

using StartHookFunction = std::int32_t (*)(std::int32_t);
using EndHookFunction = std::int32_t (*)();
