#include "platform/WindowsVersion.h"

#include <gtest/gtest.h>

namespace {

using P = WindowsVersionRecord::Platform;

struct Case {
    P platform;
    int major;
    int minor;
    const char* servicePack;
    const char* expected;
};

class WindowsShortName : public testing::TestWithParam<Case> {};

TEST_P(WindowsShortName, NamesTheVersionRecord)
{
    const Case& c = GetParam();
    const WindowsVersionRecord record{c.platform, c.major, c.minor, QString::fromLatin1(c.servicePack)};
    EXPECT_EQ(GetWindowsShortName(record).toStdString(), c.expected)
        << "version " << c.major << "." << c.minor << " sp '" << c.servicePack << "'";
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsShortName,
    testing::Values(
        Case{P::Win9x, 4, 0, "", "95"},
        Case{P::Win9x, 4, 0, "B", "95 OSR2"},
        Case{P::Win9x, 4, 0, "c", "95 OSR2"},
        Case{P::Win9x, 4, 0, ",", "95 OSR2"},
        Case{P::Win9x, 4, 0, "a", "95"},
        Case{P::Win9x, 4, 10, "", "98"},
        Case{P::Win9x, 4, 10, "A", "98 SE"},
        Case{P::Win9x, 4, 10, "b", "98"},
        Case{P::Win9x, 4, 90, "", "ME"},
        Case{P::Win9x, 4, 3, "", ""},
        Case{P::Win9x, 5, 0, "", "9x version"},
        Case{P::NT, 3, 51, "", "NT"},
        Case{P::NT, 4, 0, "Service Pack 6", "NT"},
        Case{P::NT, 5, 0, "", "2000"},
        Case{P::NT, 5, 1, "Service Pack 2", "XP"},
        Case{P::NT, 5, 2, "", "Server 2003"},
        Case{P::NT, 5, 3, "", ""},
        Case{P::NT, 6, 0, "", "Vista"},
        Case{P::NT, 6, 1, "", "Vista"},
        Case{P::NT, 6, 3, "", "Vista"},
        Case{P::NT, 7, 0, "", "Unknown"},
        Case{P::NT, 10, 0, "", "Unknown"},
        Case{P::Other, 6, 1, "", ""}));

TEST(WindowsShortNameOnThisSystem, IsEmptySoTheVistaStepNeverRuns)
{
    EXPECT_TRUE(GetWindowsShortName().isEmpty());
}

} // namespace
