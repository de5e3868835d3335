#include "TestMessageWindow.h"
#include "WaitFor.h"

#include "hook/MessageWindowLink.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(MessageWindowLink, FramesCarryTheTextBytesAsTheyAre)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("window");
    TestMessageWindow window(path);
    ASSERT_TRUE(window.isListening());

    MessageWindowLink link(path.toStdString(), 0ms);
    const std::string binary("  80\x00\xff\r\nend", 11);
    const std::string large(60000, 'x');
    EXPECT_TRUE(link.send(MessageFrame::PacketText, binary));
    EXPECT_TRUE(link.send(MessageFrame::ContentTypeNote, "note"));
    EXPECT_TRUE(link.send(MessageFrame::PacketText, large));
    ASSERT_TRUE(waitFor([&] { return window.texts.size() == 2; }));
    EXPECT_EQ(window.texts[0], QByteArray(binary.data(), qsizetype(binary.size())));
    EXPECT_EQ(window.texts[1].size(), qsizetype(large.size()));
    EXPECT_EQ(window.notes, QList<QByteArray>({"note"}));
}

TEST(MessageWindowLink, ReconnectsWhenTheProgramRestarts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("window");
    MessageWindowLink link(path.toStdString(), 0ms);
    EXPECT_FALSE(link.send(MessageFrame::PacketText, "nobody listens")) << "no window yet: the text is dropped";

    auto first = std::make_unique<TestMessageWindow>(path);
    EXPECT_TRUE(link.send(MessageFrame::PacketText, "one"));
    ASSERT_TRUE(waitFor([&] { return first->texts.size() == 1; }));
    first.reset(); // the program ends

    TestMessageWindow second(path);
    ASSERT_TRUE(second.isListening());
    EXPECT_TRUE(link.send(MessageFrame::PacketText, "two")) << "the first send after the restart finds the new window";
    EXPECT_TRUE(link.send(MessageFrame::PacketText, "three"));
    ASSERT_TRUE(waitFor([&] { return second.texts.size() == 2; }));
    EXPECT_EQ(second.texts, QList<QByteArray>({"two", "three"}));
}

TEST(MessageWindowLink, RetriesNoMoreOftenThanAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("window");
    MessageWindowLink link(path.toStdString(), 1h);
    EXPECT_FALSE(link.send(MessageFrame::PacketText, "before"));
    TestMessageWindow window(path);
    EXPECT_FALSE(link.send(MessageFrame::PacketText, "too soon"));
    EXPECT_FALSE(link.connected());
}

} // namespace
