// "rtmp.dll": the RTMP download tool of the program folder. It becomes Debian's rtmpdump
// with the very same arguments, so the output, the exit status and a stop signal all
// belong to rtmpdump itself. So does the parent-death signal the program asked for: it
// survives the exec, and rtmpdump ends with the program.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    (void)argc;
    static char toolName[] = "rtmpdump";
    argv[0] = toolName;
    ::execvp(toolName, argv);
    std::fprintf(stderr, "rtmp.dll: cannot start rtmpdump: %s\n", std::strerror(errno));
    return 127;
}
