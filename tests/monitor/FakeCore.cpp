// A stand-in for the hook library "Core.dll": it appends each call to the file named by
// TW_FAKE_CORE_LOG and returns the number in TW_FAKE_CORE_RESULT (0 when unset).
#include "monitor/HookExports.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::int32_t record(const char* call, long argument, bool withArgument)
{
    if (const char* log = std::getenv("TW_FAKE_CORE_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            if (withArgument)
                std::fprintf(f, "%s %ld\n", call, argument);
            else
                std::fprintf(f, "%s\n", call);
            std::fclose(f);
        }
    }
    const char* result = std::getenv("TW_FAKE_CORE_RESULT");
    return result ? std::int32_t(std::atoi(result)) : 0;
}

} // namespace

extern "C" std::int32_t StartHook(std::int32_t pid)
{
    return record("StartHook", pid, true);
}

extern "C" std::int32_t EndHook()
{
    return record("EndHook", 0, false);
}
