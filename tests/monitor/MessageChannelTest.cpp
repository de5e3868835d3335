#include "monitor/MessageChannel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets XDG_RUNTIME_DIR for one test and puts the old value back.
class RuntimeDir {
public:
    explicit RuntimeDir(const char* value)
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_old = old;
        if (value)
            setenv("XDG_RUNTIME_DIR", value, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    ~RuntimeDir()
    {
        if (m_old)
            setenv("XDG_RUNTIME_DIR", m_old->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> m_old;
};

std::string privateTmpFolder()
{
    return "/tmp/tidewatch-" + std::to_string(geteuid());
}

} // namespace

TEST(MessageChannel, UsesTheRuntimeFolderOfThisUser)
{
    char pattern[] = "/tmp/tw-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    {
        RuntimeDir env((folder + "/").c_str());
        EXPECT_EQ(MessageChannel::Folder(), folder);
        EXPECT_EQ(MessageChannel::Path(), folder + "/PSnifferVC_SnifferVC_frmMessage");
    }
    fs::remove_all(folder);
}

TEST(MessageChannel, FallsBackToAPrivateTmpFolder)
{
    for (const char* value : {static_cast<const char*>(nullptr), "", "/nonexistent/runtime"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        RuntimeDir env(value);
        const std::string folder = MessageChannel::Folder();
        ASSERT_EQ(folder, privateTmpFolder());
        struct stat st {};
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
    }
}

TEST(MessageChannel, RefusesAFallbackFolderOpenToOthers)
{
    RuntimeDir env(nullptr);
    const std::string folder = privateTmpFolder();
    ASSERT_EQ(MessageChannel::Folder(), folder);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(MessageChannel::Folder(), "");
    EXPECT_EQ(MessageChannel::Path(), "");
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(MessageChannel::Folder(), folder);
}
