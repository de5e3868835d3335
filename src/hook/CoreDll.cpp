// The hook library "Core.dll": StartHook starts the capture helper "tidewatch-capture"
// from the library's own folder, with the calling program as its owner (the helper ends
// when that process is gone), and waits until capture runs: 0 then, 1 when the helper
// cannot start or capture cannot begin (no capture rights, for one). While the helper
// runs, another StartHook returns 0 and changes nothing. EndHook stops the helper and
// waits for it. TIDEWATCH_CAPTURE_INTERFACE, when set, names the one interface to capture
// on instead of all of them.
#include "monitor/HookExports.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int StatusFd = 3;
constexpr int StartWaitMs = 5000;
constexpr auto StopWait = std::chrono::seconds(3);

std::mutex g_lock;
pid_t g_helper = 0;

std::string helperPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&StartHook), &info) == 0 || !info.dli_fname)
        return {};
    std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    return (slash == std::string::npos ? std::string("./") : library.substr(0, slash + 1)) + "tidewatch-capture";
}

bool running(pid_t pid)
{
    if (pid <= 0)
        return false;
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + StopWait;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Reads the helper's one status line; true when it says "ready".
bool awaitReady(int fd)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartWaitMs);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, int(left.count())) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        line.append(buffer, size_t(n));
    }
    return line.rfind("ready", 0) == 0;
}

} // namespace

namespace {
constexpr int32_t Done = 0;
constexpr int32_t Failed = 1;
} // namespace

extern "C" int32_t StartHook(int32_t ownerPid)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (running(g_helper))
        return Done;
    g_helper = 0;
    const std::string helper = helperPath();
    if (helper.empty() || access(helper.c_str(), X_OK) != 0)
        return Failed;

    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0)
        return Failed;
    std::vector<std::string> args = {helper, "--owner", std::to_string(ownerPid), "--status-fd", std::to_string(StatusFd)};
    if (const char* interfaceName = std::getenv("TIDEWATCH_CAPTURE_INTERFACE"); interfaceName && *interfaceName) {
        args.push_back("-i");
        args.push_back(interfaceName);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, status[1], StatusFd);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(status[1]);
    if (spawned != 0) {
        close(status[0]);
        return Failed;
    }
    const bool ready = awaitReady(status[0]);
    close(status[0]);
    if (!ready) {
        stop(pid);
        return Failed;
    }
    g_helper = pid;
    return Done;
}

extern "C" int32_t EndHook()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_helper > 0)
        stop(g_helper);
    g_helper = 0;
    return Done;
}
