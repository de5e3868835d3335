#include "monitor/MessageChannel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvValue {
public:
    EnvValue(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvValue()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A scratch folder holding a stand-in for /tmp and a home folder.
class Scratch {
public:
    Scratch()
    {
        char pattern[] = "/tmp/tw-channel-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directory(root + "/home");
    }
    ~Scratch() { fs::remove_all(root); }
    MessageChannel::Places places(std::optional<std::string> runtime = std::nullopt) const
    {
        return {std::move(runtime), root + "/tmp/tidewatch-0", root + "/home/.cache/tidewatch-run"};
    }
    std::string root;
};

uid_t nobody()
{
    const passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_uid : uid_t(65534);
}

void plantFolder(const std::string& folder, mode_t mode, std::optional<uid_t> owner)
{
    fs::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    if (owner) {
        ASSERT_EQ(chown(folder.c_str(), *owner, gid_t(-1)), 0);
    }
}

bool isPrivateFolderOfMine(const std::string& folder)
{
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()
        && (st.st_mode & 0777) == 0700;
}

} // namespace

TEST(MessageChannel, ThePlacesComeFromTheEnvironmentTheSameWayForEveryPeer)
{
    EnvValue runtime("XDG_RUNTIME_DIR", nullptr);
    EnvValue home("HOME", "/home/someone/");
    const MessageChannel::Places places = MessageChannel::Places::OfThisUser();
    EXPECT_FALSE(places.runtime);
    EXPECT_EQ(places.shared, "/tmp/tidewatch-" + std::to_string(geteuid()));
    EXPECT_EQ(places.home, "/home/someone/.cache/tidewatch-run");

    Scratch scratch;
    EnvValue set("XDG_RUNTIME_DIR", (scratch.root + "/").c_str());
    EXPECT_EQ(MessageChannel::Folder(), scratch.root);
    EXPECT_EQ(MessageChannel::Path(), scratch.root + "/PSnifferVC_SnifferVC_frmMessage");
}

// Which place is taken when the earlier ones are missing, someone else's, open, a link or
// too long; the places the rule makes are private folders of this user.
TEST(MessageChannel, TakesTheFirstPlaceThatIsAPrivateFolderOfThisUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "planting a folder of another user needs root";
    enum Taken { Runtime, Shared, Home, None };
    const struct {
        const char* question;
        bool runtimeSet;
        std::function<void(const Scratch&)> plant;
        Taken taken;
        std::vector<std::string> said;
    } cases[] = {
        {"is a runtime folder of mine taken as it is?", true,
         [](const Scratch& s) { plantFolder(s.root + "/run", 0755, std::nullopt); }, Runtime, {}},
        {"without a runtime folder, is the shared one made?", false, [](const Scratch&) {}, Shared, {}},
        {"is a runtime folder of another user passed over?", true,
         [](const Scratch& s) { plantFolder(s.root + "/run", 0700, nobody()); }, Shared, {}},
        {"is a shared folder another user made first passed over for the home one?", false,
         [](const Scratch& s) { plantFolder(s.root + "/tmp/tidewatch-0", 0700, nobody()); }, Home, {}},
        {"is a shared folder of mine that others may enter passed over?", false,
         [](const Scratch& s) { plantFolder(s.root + "/tmp/tidewatch-0", 0755, std::nullopt); }, Home, {}},
        {"is a shared place that links to a private folder of mine passed over?", false,
         [](const Scratch& s) {
             plantFolder(s.root + "/elsewhere", 0700, std::nullopt);
             fs::create_directories(s.root + "/tmp");
             fs::create_directory_symlink(s.root + "/elsewhere", s.root + "/tmp/tidewatch-0");
         },
         Home, {}},
        {"when both are taken, does the user hear why?", false,
         [](const Scratch& s) {
             plantFolder(s.root + "/tmp/tidewatch-0", 0700, nobody());
             fs::create_directories(s.root + "/home/.cache");
             std::ofstream(s.root + "/home/.cache/tidewatch-run") << "x";
         },
         None, {"tidewatch-0 belongs to another user", ".cache/tidewatch-run is not a folder"}},
        {"is a runtime folder of another user named when nothing else works?", true,
         [](const Scratch& s) {
             plantFolder(s.root + "/run", 0700, nobody());
             plantFolder(s.root + "/tmp/tidewatch-0", 0777, nobody());
             plantFolder(s.root + "/home/.cache/tidewatch-run", 0700, nobody());
         },
         None, {"XDG_RUNTIME_DIR: ", "/run belongs to another user", "tidewatch-0 belongs to another user",
                "tidewatch-run belongs to another user"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        Scratch scratch;
        c.plant(scratch);
        const MessageChannel::Places places = scratch.places(c.runtimeSet ? std::optional(scratch.root + "/run") : std::nullopt);
        const MessageChannel::Choice choice = MessageChannel::Choose(places);
        const std::string expected[] = {scratch.root + "/run", places.shared, places.home, ""};
        EXPECT_EQ(choice.folder, expected[c.taken]);
        EXPECT_EQ(choice.path().empty(), c.taken == None);
        if (c.taken == Shared || c.taken == Home) {
            EXPECT_TRUE(isPrivateFolderOfMine(choice.folder));
        }
        if (c.taken == None) {
            for (const std::string& part : c.said)
                EXPECT_NE(choice.problem.find(part), std::string::npos) << choice.problem;
        } else {
            EXPECT_EQ(choice.problem, "");
        }
    }
}

TEST(MessageChannel, APlaceWhoseSocketPathWouldBeTooLongIsPassedOver)
{
    Scratch scratch;
    MessageChannel::Places places = scratch.places();
    // The socket path of the shared place is one byte too long; the home place still fits.
    places.shared = scratch.root + "/";
    places.shared += std::string(MessageChannel::MaxPathBytes - MessageChannel::Name.size() - places.shared.size(), 's');
    ASSERT_EQ(places.shared.size() + 1 + MessageChannel::Name.size(), MessageChannel::MaxPathBytes + 1);
    ASSERT_LE(places.home.size() + 1 + MessageChannel::Name.size(), MessageChannel::MaxPathBytes);
    const MessageChannel::Choice choice = MessageChannel::Choose(places);
    EXPECT_EQ(choice.folder, places.home);
    EXPECT_FALSE(fs::exists(places.shared)) << "nothing is made for a place that cannot be used";

    places.home = places.shared;
    const MessageChannel::Choice none = MessageChannel::Choose(places);
    EXPECT_EQ(none.folder, "");
    EXPECT_NE(none.problem.find("too long"), std::string::npos) << none.problem;
}
