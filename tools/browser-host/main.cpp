// tidewatch-browser-host: the native messaging host of the browser extension (host name
// tidewatch_relay). The browser starts it; a user runs it once with --register.
#include "BrowserHost.h"
#include "HostRegistration.h"
#include "monitor/MessageChannel.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

int registration(bool add)
{
    // The absolute path of this very executable, as the manifests must name it.
    const std::string self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
    std::vector<std::string> lines;
    const auto places = HostRegistration::PlacesOfThisUser();
    const bool done = add ? HostRegistration::Register(places, self, lines) : HostRegistration::Unregister(places, lines);
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--register") == 0)
        return registration(true);
    if (argc == 2 && std::strcmp(argv[1], "--unregister") == 0)
        return registration(false);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: tidewatch-browser-host --register | --unregister\n"
                    "Started by the browser otherwise; it relays what the Tidewatch extension sees.\n");
        return 0;
    }
    // The browser closes our output when it no longer wants replies.
    std::signal(SIGPIPE, SIG_IGN);
    BrowserHost host(BrowserHost::CallerOf(argc, argv), MessageChannel::Path(), BrowserHost::ProgramBesideHost());
    return host.Run(STDIN_FILENO, STDOUT_FILENO) ? 0 : 1;
}
