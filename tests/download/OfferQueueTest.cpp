#include "download/OfferQueue.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QString address(int i)
{
    return QStringLiteral("http://www.quillfen.com/v%1.flv").arg(i);
}

QStringList probing(const OfferQueue& queue)
{
    QStringList urls;
    for (int i = 0; i < OfferQueue::ProbeCount; ++i)
        urls << (queue.Probing(i) ? queue.Probing(i)->url : QString());
    return urls;
}

TEST(OfferQueue, AddressesWaitInOrderForAProbeWhoseEarlierProbeHasEnded)
{
    OfferQueue queue;
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(queue.AddAddress(address(i), QString(), 0));
    EXPECT_FALSE(queue.AddAddress(address(6), QString(), 0)); // waits already
    while (queue.StartProbe(0)) {
    }
    EXPECT_EQ(queue.ProbesInFlight(), 5);
    EXPECT_EQ(probing(queue), (QStringList{address(0), address(1), address(2), address(3), address(4)}));
    EXPECT_TRUE(queue.Knows(address(4)));
    EXPECT_FALSE(queue.AddAddress(address(4), QString(), 0)); // being probed

    // A sixth address never takes a busy probe.
    EXPECT_FALSE(queue.StartProbe(0));
    queue.ProbeEnded(2);
    const std::optional<OfferQueue::Probe> next = queue.StartProbe(0);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->index, 2);
    EXPECT_EQ(next->item.url, address(5));
    EXPECT_FALSE(queue.Knows(address(2)));
    EXPECT_EQ(queue.WaitingAddresses(), 1);
    EXPECT_EQ(queue.ProbesInFlight(), 5);
}

TEST(OfferQueue, WaitingListsAreBoundedAndForgetWhatWaitedTooLong)
{
    OfferQueue queue;
    const qsizetype room = OfferQueue::MaxWaitingAddresses;
    for (int i = 0; i < room; ++i)
        ASSERT_TRUE(queue.AddAddress(address(i), QString(), i));
    // Beyond the bound the newest is dropped; the first come stay first.
    EXPECT_FALSE(queue.AddAddress(address(1000), QString(), room));
    EXPECT_EQ(queue.WaitingAddresses(), room);
    // Once the first has waited too long it goes, and so does everything as old.
    const std::optional<OfferQueue::Probe> late = queue.StartProbe(OfferQueue::MaxWaitMs + 2);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->item.url, address(2));

    for (int i = 0; i < OfferQueue::MaxWaitingOffers; ++i)
        ASSERT_TRUE(queue.AddOffer(address(i), QString(), QStringLiteral("File Size:1.43MB"), 0));
    EXPECT_FALSE(queue.AddOffer(address(1000), QString(), QStringLiteral("File Size:1.43MB"), 0));
    EXPECT_FALSE(queue.OpenNext(OfferQueue::MaxWaitMs + 1));
    EXPECT_EQ(queue.WaitingOffers(), 0);
    EXPECT_EQ(queue.OpenDialogs(), 0);
}

TEST(OfferQueue, ADozenOffersOpenEightDialogsAndTheRestAsDialogsClose)
{
    OfferQueue queue;
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(queue.AddOffer(address(i), QStringLiteral("path%1").arg(i), QStringLiteral("size%1").arg(i), 0));
    EXPECT_TRUE(queue.Knows(address(11)));
    QStringList opened;
    const auto openAll = [&](qint64 now) {
        while (const std::optional<OfferQueue::Item> offer = queue.OpenNext(now)) {
            opened << offer->url;
            queue.DialogOpened(QStringLiteral("Key%1").arg(opened.size()));
        }
    };
    openAll(1000);
    EXPECT_EQ(opened.size(), 8);
    EXPECT_EQ(queue.OpenDialogs(), 8);
    EXPECT_EQ(queue.WaitingOffers(), 4);

    queue.DialogClosed(QStringLiteral("Key3"));
    queue.DialogClosed(QStringLiteral("Key3")); // closed already: nothing changes
    queue.DialogClosed(QStringLiteral("Key99"));
    openAll(2000);
    EXPECT_EQ(opened.size(), 9);
    EXPECT_EQ(opened.last(), address(8));
    for (int i = 1; i <= 9; ++i)
        queue.DialogClosed(QStringLiteral("Key%1").arg(i));
    openAll(3000);
    QStringList all;
    for (int i = 0; i < 12; ++i)
        all << address(i);
    EXPECT_EQ(opened, all);
    EXPECT_EQ(queue.OpenDialogs(), 3);
    EXPECT_FALSE(queue.Knows(address(11)));
}

// A stream's part is taken back wherever it waits; a running probe keeps its item, and the
// reads still to come are those waiting or running, not the offers.
TEST(OfferQueue, WithdrawTakesWaitingItemsAndProbesAnySeesOnlyReadsToCome)
{
    OfferQueue queue;
    const auto named = [](const QString& name) {
        return [name](const OfferQueue::Item& i) { return i.url.endsWith(name); };
    };
    EXPECT_TRUE(queue.AddAddress(QStringLiteral("http://h/probed.m3u8"), QString(), 0));
    ASSERT_TRUE(queue.StartProbe(0));
    EXPECT_TRUE(queue.AddAddress(QStringLiteral("http://h/waiting.m3u8"), QString(), 0));
    EXPECT_TRUE(queue.AddOffer(QStringLiteral("http://h/offered.m3u8"), QString(), QStringLiteral("File Size:live"), 0));

    EXPECT_TRUE(queue.ProbesAny(named("probed.m3u8")));
    EXPECT_TRUE(queue.ProbesAny(named("waiting.m3u8")));
    EXPECT_FALSE(queue.ProbesAny(named("offered.m3u8")));
    EXPECT_TRUE(queue.KnowsAny(named("offered.m3u8")));

    EXPECT_EQ(queue.Withdraw(named(".m3u8")), (QStringList{"http://h/waiting.m3u8", "http://h/offered.m3u8"}));
    EXPECT_EQ(queue.WaitingAddresses(), 0);
    EXPECT_EQ(queue.WaitingOffers(), 0);
    EXPECT_EQ(queue.ProbesInFlight(), 1);
    EXPECT_TRUE(queue.Knows(QStringLiteral("http://h/probed.m3u8")));
}

} // namespace
