// The engine's address as typed, and its answers read as the web input they are.
#include "remote/EngineAddress.h"
#include "remote/EngineAnswer.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(EngineAddress, OnlyHttpAndWebSocketAddressesAreTaken)
{
    const struct {
        const char* typed;
        const char* calls; // empty: refused
    } cases[] = {
        {"http://nas.local:6800/jsonrpc", "http://nas.local:6800/jsonrpc"},
        {"  https://box.example/jsonrpc ", "https://box.example/jsonrpc"},
        {"ws://nas.local:6800/jsonrpc", "http://nas.local:6800/jsonrpc"},
        {"wss://box.example:443/jsonrpc", "https://box.example:443/jsonrpc"},
        {"http://nas.local:6800", "http://nas.local:6800/jsonrpc"},
        {"ftp://nas.local/jsonrpc", ""},
        {"file:///run/aria2.sock", ""},
        {"nas.local:6800/jsonrpc", ""},
        {"http://user:pw@nas.local:6800/jsonrpc", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const EngineAddress a = EngineAddress::check(QString::fromUtf8(c.typed));
        EXPECT_EQ(a.callUrl.toString(), QString::fromUtf8(c.calls)) << c.typed;
        EXPECT_EQ(a.error.isEmpty(), *c.calls != '\0') << c.typed;
    }
}

TEST(EngineAnswer, OnlyAnAnswerOfTheExpectedShapeIsReadAsOne)
{
    using Kind = EngineAnswer::Kind;
    const struct {
        const char* body;
        Kind kind;
        const char* message;
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":"tw-1","result":"2089b05ecca3d829"})", Kind::Result, ""},
        {R"({"jsonrpc":"2.0","id":"tw-1","error":{"code":1,"message":"Unauthorized"}})", Kind::EngineError,
         "Unauthorized"},
        {R"({"id":"tw-2","result":"x"})", Kind::Unreadable, "another call"},
        {R"({"id":"tw-1","error":{"code":"1","message":"x"}})", Kind::Unreadable, "without code"},
        {R"({"id":"tw-1"})", Kind::Unreadable, "neither"},
        {R"(["tw-1"])", Kind::Unreadable, "not a JSON object"},
        {"<html>403</html>", Kind::Unreadable, "not a JSON object"},
        {"", Kind::Unreadable, "not a JSON object"},
    };
    for (const auto& c : cases) {
        const EngineAnswer a = EngineAnswer::read(c.body, QStringLiteral("tw-1"));
        EXPECT_EQ(a.kind, c.kind) << c.body;
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(c.message))) << c.body << " -> " << a.message.toStdString();
    }
    // The engine's message reaches a tooltip: one bounded line.
    const QByteArray noisy = R"({"id":"tw-1","error":{"code":1,"message":"bad\nline)" + QByteArray(1000, 'x') + "\"}}";
    const EngineAnswer a = EngineAnswer::read(noisy, QStringLiteral("tw-1"));
    EXPECT_FALSE(a.message.contains(u'\n'));
    EXPECT_LE(a.message.size(), 300);
}

TEST(EngineStatus, NumbersAreCheckedAndTheErrorKept)
{
    const auto status = [](const char* json) {
        return EngineStatus::read(QJsonDocument::fromJson(json).object());
    };
    const std::optional<EngineStatus> active =
        status(R"({"status":"active","totalLength":"1000","completedLength":"250","downloadSpeed":"4096"})");
    ASSERT_TRUE(active);
    EXPECT_EQ(active->state, EngineStatus::State::Active);
    EXPECT_EQ(active->totalLength, 1000);
    EXPECT_EQ(active->completedLength, 250);
    EXPECT_EQ(active->downloadSpeed, 4096);

    // aria2 says 0 before it knows the size.
    EXPECT_EQ(status(R"({"status":"waiting","totalLength":"0","completedLength":"0","downloadSpeed":"0"})")->totalLength, -1);

    const std::optional<EngineStatus> failed = status(R"({"status":"error","totalLength":"0","completedLength":"0",
        "downloadSpeed":"0","errorCode":"3","errorMessage":"Resource not found"})");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failureReason(), QStringLiteral("Resource not found (error 3)"));

    for (const char* broken : {
             R"({"status":"sleeping","totalLength":"1","completedLength":"0","downloadSpeed":"0"})",
             R"({"status":"active","totalLength":1000,"completedLength":"0","downloadSpeed":"0"})",
             R"({"status":"active","totalLength":"-5","completedLength":"0","downloadSpeed":"0"})",
             R"({"status":"active","totalLength":"99999999999999999999","completedLength":"0","downloadSpeed":"0"})",
             R"({"status":"active","completedLength":"0","downloadSpeed":"0"})",
             R"("active")",
         })
        EXPECT_FALSE(status(broken)) << broken;
}
