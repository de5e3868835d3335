#include "download/DownloadOffer.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const QString clip = QStringLiteral("http://www.example.com/v/clip.flv");

TEST(DownloadOffer, ProbesOnlyAddressesWithoutAnOpenDialog)
{
    DownloadOffer offer;
    EXPECT_TRUE(offer.ShouldProbe(clip));
    EXPECT_FALSE(offer.ShouldProbe(QStringLiteral("http://www.example.com/player.swf")));
    EXPECT_FALSE(offer.ShouldProbe(QStringLiteral("http://www.example.com/index.HTML")));

    const QString first = offer.Add(clip);
    EXPECT_FALSE(offer.ShouldProbe(clip));
    // The comparison is exact.
    EXPECT_TRUE(offer.ShouldProbe(QStringLiteral("http://www.example.com/v/Clip.flv")));

    // A second dialog for the same address gets its own key; the address stays offered
    // until both are gone.
    const QString second = offer.Add(clip);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(QStringLiteral("Key")));
    offer.Remove(first);
    EXPECT_FALSE(offer.ShouldProbe(clip));
    offer.Remove(first); // already gone: nothing happens
    EXPECT_EQ(offer.Count(), 1);
    offer.Remove(second);
    EXPECT_TRUE(offer.ShouldProbe(clip));
    EXPECT_EQ(offer.Count(), 0);
}

} // namespace
