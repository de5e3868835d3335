// tidewatch-capture: the only program of ours that holds capture rights. It turns TCP
// traffic into packet texts and sends them to the message window.
//
//   tidewatch-capture [-i IFACE | -r FILE] [--owner PID] [--status-fd FD] [--to SOCKET]
//
// Live capture runs on all interfaces unless -i names one. -r replays a capture file.
// --owner ends the helper when that process is gone; --status-fd receives one line,
// "ready" or "error: ...", once capture has started or failed. Texts go only to a message
// window of the caller's own user, and live capture passes on only connections that the
// caller's own processes opened. Exit status 1 for any failure, 2 for a wrong command line.
#include "hook/CaptureRights.h"
#include "hook/CaptureSource.h"
#include "hook/MessageWindowLink.h"
#include "hook/PacketTextMaker.h"
#include "hook/SocketOwner.h"
#include "monitor/MessageChannel.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop.store(true); }

void report(int fd, const std::string& line)
{
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
    close(fd);
}

int usage()
{
    std::fprintf(stderr, "usage: tidewatch-capture [-i IFACE | -r FILE] [--owner PID] [--status-fd FD] [--to SOCKET]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string interfaceName;
    std::string file;
    const MessageChannel::Choice window = MessageChannel::Find();
    std::string socketPath = window.path();
    long owner = 0;
    int statusFd = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        if (arg == "-i")
            interfaceName = value;
        else if (arg == "-r")
            file = value;
        else if (arg == "--owner")
            owner = std::strtol(value, nullptr, 10);
        else if (arg == "--status-fd")
            statusFd = int(std::strtol(value, nullptr, 10));
        else if (arg == "--to")
            socketPath = value;
        else
            return usage();
    }
    if (!file.empty() && !interfaceName.empty())
        return usage();
    if (socketPath.empty()) {
        std::fprintf(stderr, "tidewatch-capture: %s\n", window.problem.c_str());
        report(statusFd, "error: " + window.problem);
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    if (owner > 0) {
        // Executing a file with capabilities clears the parent-death signal, so ask here.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != owner && kill(pid_t(owner), 0) != 0 && errno == ESRCH)
            return 1;
    }

    if (file.empty() && !CaptureRights::Held()) {
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        const std::string problem = CaptureRights::Missing(n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]));
        std::fprintf(stderr, "tidewatch-capture: %s\n", problem.c_str());
        report(statusFd, "error: " + problem);
        return 1;
    }
    std::string problem;
    auto source = file.empty() ? CaptureSource::openLive(interfaceName, problem) : CaptureSource::openFile(file, problem);
    if (!source) {
        std::fprintf(stderr, "tidewatch-capture: %s\n", problem.c_str());
        report(statusFd, "error: " + problem);
        return 1;
    }

    MessageWindowLink link(socketPath);
    if (!file.empty()) {
        // A replay is for a program that is already listening; give it a moment to appear.
        for (int i = 0; i < 50 && !link.connectNow() && !link.refusedOtherUser() && !g_stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } else {
        link.connectNow();
    }
    if (link.refusedOtherUser()) {
        std::fprintf(stderr, "tidewatch-capture: the message window at %s belongs to another user\n", socketPath.c_str());
        report(statusFd, "error: the message window belongs to another user");
        return 1;
    }
    if (!file.empty() && !link.connected()) {
        std::fprintf(stderr, "tidewatch-capture: no message window at %s\n", socketPath.c_str());
        report(statusFd, "error: no message window");
        return 1;
    }
    report(statusFd, "ready");

    PacketTextMaker maker([&link](std::string_view text) { link.send(MessageFrame::PacketText, text); });
    if (file.empty()) {
        // Live traffic of other users is theirs: only connections that a process of the
        // caller's own opened are passed on. One whose socket is gone before we look it up
        // cannot be told apart and stays silent.
        maker.setFilter([caller = getuid()](const ConnectionEnds& ends) {
            return SocketOwner::Find({ends.clientAddress, ends.clientPort, ends.serverAddress, ends.serverPort}) == caller;
        });
    }
    std::thread ownerWatch;
    if (owner > 0) {
        ownerWatch = std::thread([owner] {
            while (!g_stop.load()) {
                if (kill(pid_t(owner), 0) != 0 && errno == ESRCH)
                    g_stop.store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
    }
    const CaptureSource::End end = source->run(maker, g_stop);
    g_stop.store(true);
    if (ownerWatch.joinable())
        ownerWatch.join();
    if (end == CaptureSource::End::Failed) {
        std::fprintf(stderr, "tidewatch-capture: %s\n", source->problem().c_str());
        return 1;
    }
    return 0;
}
