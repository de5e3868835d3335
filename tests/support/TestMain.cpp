// GoogleTest main with a QCoreApplication, for tests of QObject code that needs an
// event loop (network replies, child processes, timers).
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
