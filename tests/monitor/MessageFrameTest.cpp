#include "monitor/MessageFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<MessageFrame> drain(MessageFrameReader& reader)
{
    std::vector<MessageFrame> frames;
    while (auto frame = reader.Next())
        frames.push_back(*frame);
    return frames;
}

std::string header(std::uint32_t length, char kind)
{
    return {char(length >> 24), char(length >> 16), char(length >> 8), char(length), kind};
}

} // namespace

TEST(MessageFrame, EncodesLengthBigEndianThenKindThenText)
{
    const std::string text(0x010203, 'x');
    const std::string bytes = MessageFrame::Encode(MessageFrame::PacketText, text);
    ASSERT_EQ(bytes.size(), 5u + text.size());
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x00\x01\x02\x03P", 5));
    EXPECT_EQ(bytes.substr(5), text);
    EXPECT_EQ(MessageFrame::Encode(MessageFrame::ContentTypeNote, ""), std::string("\0\0\0\0C", 5));
}

TEST(MessageFrame, ReaderGivesFramesWhateverPiecesTheBytesArriveIn)
{
    const std::string packet("80   10.0.0.1       GET /a.flv HTTP/1.1\r\n\0\xff", 44);
    const std::string stream = MessageFrame::Encode(MessageFrame::PacketText, packet)
        + MessageFrame::Encode(MessageFrame::ContentTypeNote, "http://a/b\r\nvideo/mp4")
        + MessageFrame::Encode(MessageFrame::PacketText, "");

    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), stream.size()}) {
        SCOPED_TRACE(piece);
        MessageFrameReader reader;
        std::vector<MessageFrame> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.Append(std::string_view(stream).substr(at, piece));
            for (auto& f : drain(reader))
                frames.push_back(f);
        }
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].kind, MessageFrame::PacketText);
        EXPECT_EQ(frames[0].text, packet);
        EXPECT_EQ(frames[1].kind, MessageFrame::ContentTypeNote);
        EXPECT_EQ(frames[1].text, "http://a/b\r\nvideo/mp4");
        EXPECT_EQ(frames[2].text, "");
        EXPECT_EQ(reader.pendingBytes(), 0u);
        EXPECT_FALSE(reader.bad());
    }
}

TEST(MessageFrame, ACutShortFrameStaysPending)
{
    MessageFrameReader reader;
    const std::string frame = MessageFrame::Encode(MessageFrame::PacketText, "hello");
    reader.Append(frame.substr(0, 7));
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.pendingBytes(), 7u);
    EXPECT_FALSE(reader.bad());
}

TEST(MessageFrame, BadHeadersMakeTheReaderBadAndGiveNothingMore)
{
    struct Case {
        const char* name;
        std::string bytes;
        MessageFrameReader::Fault fault;
    };
    const std::string good = MessageFrame::Encode(MessageFrame::PacketText, "ok");
    const Case cases[] = {
        {"one byte over the limit", header(MessageFrame::MaxTextBytes + 1, 'P'),
         MessageFrameReader::Fault::Oversize},
        {"largest length", header(0xFFFFFFFFu, 'C'), MessageFrameReader::Fault::Oversize},
        {"unknown kind", header(2, 'X') + "ab", MessageFrameReader::Fault::UnknownKind},
        {"kind in lower case", header(2, 'p') + "ab", MessageFrameReader::Fault::UnknownKind},
        {"text, not frames", "GET / HTTP/1.1\r\n", MessageFrameReader::Fault::Oversize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageFrameReader reader;
        reader.Append(good + c.bytes + good);
        auto frames = drain(reader);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].text, "ok");
        EXPECT_EQ(reader.fault(), c.fault);
        reader.Append(good);
        EXPECT_FALSE(reader.Next());
        EXPECT_EQ(reader.pendingBytes(), 0u);
    }
}

TEST(MessageFrame, OversizeIsRefusedFromTheHeaderAlone)
{
    MessageFrameReader reader;
    reader.Append(header(MessageFrame::MaxTextBytes + 1, 'P'));
    EXPECT_TRUE(reader.bad());
    EXPECT_EQ(reader.pendingBytes(), 0u);
}

TEST(MessageFrame, TheLargestTextGoesThrough)
{
    const std::string text(MessageFrame::MaxTextBytes, 'a');
    MessageFrameReader reader;
    reader.Append(MessageFrame::Encode(MessageFrame::PacketText, text));
    auto frame = reader.Next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->text.size(), text.size());
    EXPECT_TRUE(MessageFrame::Encode(MessageFrame::PacketText, text + "a").empty());
}
