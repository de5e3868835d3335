#include "monitor/PeerCredentials.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

TEST(PeerCredentials, ReadsThePeerOfALocalSocket)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_EQ(PeerCredentials::PeerUid(fds[0]), geteuid());
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(PeerCredentials::PeerUid(-1), std::nullopt);
    EXPECT_EQ(PeerCredentials::PeerUid(fds[0]), std::nullopt); // closed
}

TEST(PeerCredentials, OnlyTheSameUserIsAccepted)
{
    struct Case {
        std::optional<uid_t> peer;
        uid_t self;
        bool accepted;
    };
    const Case cases[] = {
        {1000, 1000, true}, {0, 0, true}, {1001, 1000, false}, {0, 1000, false}, {1000, 0, false},
        {std::nullopt, 1000, false}, {std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.peer ? int(*c.peer) : -1) << " " << c.self);
        EXPECT_EQ(PeerCredentials::Accepts(c.peer, c.self), c.accepted);
    }
}
