// Stand-in for the hook library: it exists so the program can start, and reports
// that capture could not be switched on (a result other than 0).
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) std::int32_t StartHook(std::int32_t)
{
    return 1;
}

__attribute__((visibility("default"))) std::int32_t EndHook()
{
    return 0;
}
}
