#include "download/StreamOfferGate.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const QString Master = QStringLiteral("https://cdn.example/show/master.m3u8");
const QString Variant = QStringLiteral("https://cdn.example/show/v1/index.m3u8");
const QString Audio = QStringLiteral("https://other.example/audio/en.m3u8");

TEST(StreamOfferGate, RepeatsOfAStreamShareTheirKey)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"http://h/live/index.m3u8", "http://h/live/index.m3u8?_HLS_msn=41&_HLS_part=2", true},
        {"http://h/live/index.m3u8?token=x", "http://h/live/index.m3u8?_HLS_skip=YES&token=x", true},
        {"http://h/live/index.m3u8", "http://h/live/index.m3u8#t=30", true},
        {"http://H:80/a/../live/index.m3u8", "http://h/live/index.m3u8", true},
        {"https://h:443/x.mpd", "https://h/x.mpd", true},
        {"http://h/play.m3u8?id=1", "http://h/play.m3u8?id=2", false},
        {"http://h/live/index.m3u8", "https://h/live/index.m3u8", false},
        {"http://h/live/index.m3u8", "http://h/live/other.m3u8", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StreamOfferGate::StreamKey(QString::fromLatin1(c.a)) == StreamOfferGate::StreamKey(QString::fromLatin1(c.b)),
                  c.same)
            << c.a << " / " << c.b;
    }
}

TEST(StreamOfferGate, WhatAMasterNamedIsItsPartWhileTheStreamIsSeen)
{
    StreamOfferGate gate;
    gate.PartsNamed(Master, {QUrl(Variant), QUrl(Audio), QUrl(Master)}, 0);
    EXPECT_EQ(gate.OwnerOf(Variant + QStringLiteral("?_HLS_msn=3"), 10), StreamOfferGate::StreamKey(Master));
    EXPECT_EQ(gate.OwnerOf(Audio, 10), StreamOfferGate::StreamKey(Master));
    EXPECT_TRUE(gate.OwnerOf(Master, 10).isEmpty()) << "a master is no part of itself";
    EXPECT_TRUE(gate.OwnerOf(QStringLiteral("https://cdn.example/show/v2/index.m3u8"), 10).isEmpty());

    // A live variant reloaded keeps the naming; without sightings it is forgotten.
    gate.Seen(Variant, StreamOfferGate::KeepMs - 1);
    EXPECT_FALSE(gate.OwnerOf(Audio, 2 * StreamOfferGate::KeepMs - 2).isEmpty());
    EXPECT_TRUE(gate.OwnerOf(Audio, 2 * StreamOfferGate::KeepMs).isEmpty());
}

TEST(StreamOfferGate, AMediaPlaylistIsHeldUntilAMasterMayHaveNamedIt)
{
    const qint64 Min = StreamOfferGate::MinHoldMs;
    const qint64 Max = StreamOfferGate::MaxHoldMs;
    const struct {
        const char* name;
        qint64 minimum;
        qint64 at;
        bool readsPending;
        bool named;
        bool offered;
        bool dropped;
        qint64 nextDueIn; // after the call, -1 when nothing is held
    } cases[] = {
        {"just arrived", Min, 80, false, false, false, false, Min - 80},
        {"held its minimum, nothing pending", Min, Min, false, false, true, false, -1},
        {"held its minimum, a read from its page pending", Min, Min, true, false, false, false, Max - Min},
        {"a read still pending at the upper bound", Min, Max, true, false, true, false, -1},
        {"named by a master before its minimum", Min, 80, false, true, false, true, -1},
        {"a file without a minimum, its page's reads over", 0, 80, false, false, true, false, -1},
        {"a file without a minimum, its page's reads pending", 0, 80, true, false, false, false, Max - 80},
    };
    for (const auto& c : cases) {
        StreamOfferGate gate;
        gate.Hold(Variant, QStringLiteral("https://site.example/watch"), 0, c.minimum);
        EXPECT_TRUE(gate.Holds(Variant)) << c.name;
        if (c.named)
            gate.PartsNamed(Master, {QUrl(Variant)}, c.at);
        QStringList pagesAsked;
        const StreamOfferGate::Due due = gate.TakeDue(c.at, [&](const QString& page) {
            pagesAsked << page;
            return c.readsPending;
        });
        EXPECT_EQ(due.offer, c.offered ? QStringList{Variant} : QStringList{}) << c.name;
        EXPECT_EQ(due.dropped, c.dropped ? QStringList{Variant} : QStringList{}) << c.name;
        EXPECT_EQ(gate.Holds(Variant), !c.offered && !c.dropped) << c.name;
        EXPECT_EQ(gate.NextDueIn(c.at), c.nextDueIn) << c.name;
        if (c.at >= c.minimum && c.at < Max && !c.named) {
            EXPECT_EQ(pagesAsked, QStringList{QStringLiteral("https://site.example/watch")}) << c.name;
        }
    }
}

} // namespace
