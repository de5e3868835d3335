#include "monitor/MessageChannel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string withoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool fitsSocketPath(const std::string& folder)
{
    return folder.size() + 1 + MessageChannel::Name.size() <= MessageChannel::MaxPathBytes;
}

// Why folder cannot hold the socket; empty when it can.
std::string unfit(const std::string& folder, bool mustBePrivate)
{
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0)
        return folder + " cannot be made (" + std::strerror(errno) + ")";
    if (S_ISLNK(st.st_mode))
        return folder + " is a link";
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (st.st_uid != geteuid())
        return folder + " belongs to another user";
    if (mustBePrivate && (st.st_mode & 077) != 0)
        return folder + " is open to other users";
    return {};
}

std::string parentOf(const std::string& folder)
{
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : folder.substr(0, slash);
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return withoutTrailingSlashes(home);
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return withoutTrailingSlashes(found->pw_dir);
    return {};
}

} // namespace

namespace MessageChannel {

Places Places::OfThisUser()
{
    Places places;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        places.runtime = runtime;
    places.shared = "/tmp/tidewatch-" + std::to_string(geteuid());
    if (const std::string home = homeFolder(); !home.empty())
        places.home = home + "/.cache/tidewatch-run";
    return places;
}

Choice Choose(const Places& places)
{
    std::vector<std::string> reasons;
    if (places.runtime && !places.runtime->empty()) {
        const std::string folder = withoutTrailingSlashes(*places.runtime);
        std::string why = unfit(folder, false);
        if (why.empty() && !fitsSocketPath(folder))
            why = folder + " is too long for a socket path";
        if (why.empty())
            return {folder, {}};
        reasons.push_back("XDG_RUNTIME_DIR: " + why);
    }
    for (const std::string& place : {places.shared, places.home}) {
        if (place.empty())
            continue;
        const std::string folder = withoutTrailingSlashes(place);
        if (!fitsSocketPath(folder)) {
            reasons.push_back(folder + " is too long for a socket path");
            continue;
        }
        if (const std::string parent = parentOf(folder); !parent.empty())
            mkdir(parent.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        const std::string why = unfit(folder, true);
        if (why.empty())
            return {folder, {}};
        reasons.push_back(why);
    }
    std::string problem = "Tidewatch cannot detect media: its message window has no private folder";
    for (size_t i = 0; i < reasons.size(); ++i)
        problem += (i == 0 ? " (" : "; ") + reasons[i];
    problem += reasons.empty() ? "." : "). Fix or remove one of them and start Tidewatch again.";
    return {{}, problem};
}

Choice Find()
{
    return Choose(Places::OfThisUser());
}

std::string Folder()
{
    return Find().folder;
}

std::string Choice::path() const
{
    return folder.empty() ? std::string() : folder + "/" + std::string(Name);
}

std::string Path()
{
    return Find().path();
}

} // namespace MessageChannel
