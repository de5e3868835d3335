#include "platform/DllCall.h"
#include "platform/PlatformMessages.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <utility>
#include <vector>

namespace {

const QString kLibc = QStringLiteral("libc.so.6");

TEST(CallDllFunction, CallsARealLibraryFunction)
{
    const DllCallResult pid = TryCallDllFunction(kLibc, QStringLiteral("getpid"), {});
    EXPECT_FALSE(pid.message.has_value());
    EXPECT_EQ(pid.value, getpid());

    const DllCallResult abs = TryCallDllFunction(kLibc, QStringLiteral("abs"), {-42});
    EXPECT_FALSE(abs.message.has_value());
    EXPECT_EQ(abs.value, 42);

    // Two arguments arrive in order: kill(own pid, 0) succeeds; swapped it would be an invalid signal.
    const DllCallResult probe = TryCallDllFunction(kLibc, QStringLiteral("kill"), {getpid(), 0});
    EXPECT_FALSE(probe.message.has_value());
    EXPECT_EQ(probe.value, 0);
}

TEST(CallDllFunction, FailuresGiveZeroAndTheirMessage)
{
    struct Case {
        QString library;
        QString function;
        QVariantList arguments;
        QString message;
    } const cases[] = {
        {QStringLiteral("user32.dll"), QStringLiteral("ChangeWindowMessageFilter"), {12, 1},
         QStringLiteral("DLL not Found.")},
        {kLibc, QStringLiteral("NoSuchFunctionHere"), {}, QStringLiteral("Function not found in libc.so.6")},
        {kLibc, QStringLiteral("abs"), {QStringLiteral("twelve")}, QStringLiteral("Type mismatchPass only Longs!")},
        {kLibc, QStringLiteral("abs"), {QVariant(5000000000LL)}, QStringLiteral("Type mismatchPass only Longs!")},
        {kLibc, QStringLiteral("abs"), QVariantList(9, 1), QStringLiteral("Too many argumentsPass only Longs!")},
    };
    for (const Case& c : cases) {
        const DllCallResult r = TryCallDllFunction(c.library, c.function, c.arguments);
        EXPECT_EQ(r.value, 0) << c.function.toStdString();
        ASSERT_TRUE(r.message.has_value()) << c.function.toStdString();
        EXPECT_EQ(*r.message, c.message);
    }
}

class MessageCapture : public testing::Test {
protected:
    void SetUp() override
    {
        PlatformMessages::setSink([this](PlatformMessages::Icon icon, const QString& text) {
            shown.emplace_back(icon, text);
        });
    }
    void TearDown() override { PlatformMessages::setSink({}); }
    std::vector<std::pair<PlatformMessages::Icon, QString>> shown;
};

TEST_F(MessageCapture, CallShowsTheFailureAsAnError)
{
    EXPECT_EQ(CallDllFunction(kLibc, QStringLiteral("NoSuchFunctionHere"), {}), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, PlatformMessages::Icon::Error);
    EXPECT_EQ(shown[0].second, QStringLiteral("Function not found in libc.so.6"));

    shown.clear();
    EXPECT_EQ(CallDllFunction(kLibc, QStringLiteral("abs"), {-3}), 3);
    EXPECT_TRUE(shown.empty()) << "a call that works shows nothing";
}

TEST_F(MessageCapture, MessageFilterIsFalseWhereTheSystemLacksIt)
{
    EXPECT_FALSE(ChangeMessageFilter(12, 1));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, QStringLiteral("DLL not Found."));
}

} // namespace
