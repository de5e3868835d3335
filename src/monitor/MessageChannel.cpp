#include "monitor/MessageChannel.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isOwnFolder(const std::string& folder, bool mustBePrivate)
{
    struct stat st {};
    if (folder.empty() || lstat(folder.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    return !mustBePrivate || (st.st_mode & 077) == 0;
}

} // namespace

namespace MessageChannel {

std::string Folder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (isOwnFolder(folder, false))
            return folder;
    }
    const std::string folder = "/tmp/tidewatch-" + std::to_string(geteuid());
    mkdir(folder.c_str(), 0700);
    // A folder someone else made, or one opened up to others, is not used.
    return isOwnFolder(folder, true) ? folder : std::string();
}

std::string Path()
{
    const std::string folder = Folder();
    return folder.empty() ? std::string() : folder + "/" + std::string(Name);
}

} // namespace MessageChannel
