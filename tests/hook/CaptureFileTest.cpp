// Packet texts made from capture files written here, read back through libpcap.
#include "RtmpBytes.h"
#include "SyntheticCapture.h"

#include "hook/CaptureSource.h"
#include "hook/PacketTextMaker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Flow = SyntheticCapture::Flow;

constexpr size_t HeadLength = 5 + 15 + 14 + 10;

std::string payloadOf(const std::string& text) { return text.substr(HeadLength); }
std::string serverOf(const std::string& text) { return text.substr(0, 20); }
std::string socketOf(const std::string& text) { return text.substr(20, 24); }

class CaptureFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tw-capture-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = (folder / "traffic.pcap").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    // Reads the file back, from the memory map and through libpcap: both readers must
    // give the same texts, in order of making.
    std::vector<std::string> read(CaptureSource::End expectedEnd = CaptureSource::End::Finished,
                                  PacketTextLimits limits = {})
    {
        std::vector<std::string> texts[2];
        for (int throughLibpcap = 0; throughLibpcap < 2; ++throughLibpcap) {
            std::string problem;
            auto source = CaptureSource::openFile(path, problem, throughLibpcap == 1);
            EXPECT_TRUE(source) << problem;
            if (!source)
                return {};
            PacketTextMaker maker([&](std::string_view t) { texts[throughLibpcap].emplace_back(t); }, limits);
            std::atomic<bool> stop{false};
            EXPECT_EQ(source->run(maker, stop), expectedEnd) << source->problem() << (throughLibpcap ? " (libpcap)" : "");
        }
        EXPECT_EQ(texts[0], texts[1]) << "the mapped reader and libpcap differ";
        return texts[0];
    }

    static Flow web(uint16_t clientPort = 40001)
    {
        return Flow{SyntheticCapture::address("192.168.1.7"), SyntheticCapture::address("93.184.216.34"), clientPort, 80};
    }
    static Flow rtmp()
    {
        return Flow{SyntheticCapture::address("192.168.1.7"), SyntheticCapture::address("10.20.30.40"), 40100, 1935};
    }

    fs::path folder;
    std::string path;
};

const std::string Request = "GET /quillfen/clip.flv HTTP/1.1\r\nHost: media.quillfen.example\r\nUser-Agent: test\r\n\r\n";
const std::string ReplyHead = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 10\r\n\r\n";

TEST_F(CaptureFile, RequestSplitOverSegmentsAndItsReplyShareOneSocketNumber)
{
    {
        SyntheticCapture capture(path);
        ASSERT_TRUE(capture.isOpen());
        Flow f = web();
        capture.handshake(f);
        capture.send(f, true, Request.substr(0, 9));
        capture.send(f, true, Request.substr(9, 30));
        capture.send(f, true, Request.substr(39));
        capture.send(f, false, ReplyHead.substr(0, 20));
        capture.send(f, false, ReplyHead.substr(20) + "FLV\x01\x05\x00\x00\x00\x09\x00");
        capture.finish(f);
    }
    const auto texts = read();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "   8093.184.216.34  socketHandle::0000000001" + Request);
    EXPECT_EQ(payloadOf(texts[1]), ReplyHead) << "the body is not sent";
    EXPECT_EQ(serverOf(texts[1]), serverOf(texts[0]));
    EXPECT_EQ(socketOf(texts[1]), socketOf(texts[0]));
}

TEST_F(CaptureFile, KeepAliveBodiesAreSteppedOverAndConnectionsGetTheirOwnNumbers)
{
    const std::string post = "POST /form HTTP/1.1\r\nHost: a\r\nContent-Length: 12\r\n\r\n";
    const std::string chunkedReply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string headRequest = "HEAD /quillfen/b.mp4 HTTP/1.1\r\nHost: a\r\n\r\n";
    const std::string headReply = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n";
    const std::string last = "GET /last HTTP/1.1\r\nHost: a\r\n\r\n";
    const std::string notModified = "HTTP/1.1 304 Not Modified\r\nContent-Length: 99\r\n\r\n";
    {
        SyntheticCapture capture(path);
        Flow f = web();
        Flow other = web(40002);
        capture.handshake(f);
        capture.handshake(other);
        capture.send(f, true, post + "GET /x HTTP/");   // body starts like a request line
        capture.send(other, true, Request);
        capture.send(f, false, chunkedReply + "5\r\nGET /\r\n0");
        capture.send(f, false, "\r\n\r\n");
        capture.send(f, true, headRequest);
        capture.send(f, false, headReply);
        capture.send(f, true, last);
        capture.send(f, false, notModified);
    }
    const auto texts = read();
    std::vector<std::string> payloads;
    for (const auto& t : texts)
        payloads.push_back(payloadOf(t));
    const std::vector<std::string> expected = {post, Request, chunkedReply, headRequest, headReply, last, notModified};
    EXPECT_EQ(payloads, expected);
    ASSERT_EQ(texts.size(), expected.size());
    EXPECT_NE(socketOf(texts[0]), socketOf(texts[1]));
    EXPECT_EQ(socketOf(texts[0]), socketOf(texts[6]));
}

TEST_F(CaptureFile, OutOfOrderAndRetransmittedSegmentsGiveEachBlockOnce)
{
    {
        SyntheticCapture capture(path);
        Flow f = web();
        capture.handshake(f);
        const uint32_t start = f.clientNext;
        capture.sendAt(f, true, start + 20, Request.substr(20, 25));
        capture.sendAt(f, true, start + 45, Request.substr(45));
        capture.sendAt(f, true, start, Request.substr(0, 30));  // covers part of the early one
        capture.sendAt(f, true, start, Request.substr(0, 20));  // retransmission
        capture.sendAt(f, true, start + 45, Request.substr(45)); // retransmission
        f.clientNext += uint32_t(Request.size());
        capture.send(f, false, ReplyHead);
        capture.sendAt(f, false, f.serverNext - uint32_t(ReplyHead.size()), ReplyHead);
    }
    const auto texts = read();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(payloadOf(texts[0]), Request);
    EXPECT_EQ(payloadOf(texts[1]), ReplyHead);
}

TEST_F(CaptureFile, ConnectionJoinedMidStreamFindsTheNextHeaderBlock)
{
    {
        SyntheticCapture capture(path);
        Flow f = web();
        f.serverNext = 0xfffffff0; // the sequence numbers wrap inside the reply
        capture.send(f, false, "ody of a reply whose start we missed");
        capture.send(f, true, Request);
        capture.send(f, false, ReplyHead + "0123456789");
        capture.send(f, false, ReplyHead);
    }
    const auto texts = read();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(serverOf(texts[0]), "   8093.184.216.34  ") << "the server is the side on the lower port";
    EXPECT_EQ(payloadOf(texts[0]), Request);
    EXPECT_EQ(payloadOf(texts[1]), ReplyHead);
    EXPECT_EQ(payloadOf(texts[2]), ReplyHead);
}

TEST_F(CaptureFile, HeaderBlockThatNeverEndsIsCappedAndTheHelperGoesOn)
{
    std::string endless = "GET /quillfen/endless HTTP/1.1\r\n";
    while (endless.size() < 100 * 1024)
        endless += "X-Filler: " + std::string(60, 'f') + "\r\n";
    {
        SyntheticCapture capture(path);
        Flow f = web();
        capture.handshake(f);
        for (size_t at = 0; at < endless.size(); at += 1400)
            capture.send(f, true, endless.substr(at, 1400));
        Flow next = web(40002);
        capture.handshake(next);
        capture.send(next, true, Request);
    }
    const auto texts = read();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(payloadOf(texts[0]), endless.substr(0, 64 * 1024));
    EXPECT_EQ(payloadOf(texts[1]), Request);
}

TEST_F(CaptureFile, LinuxCookedCaptureWithIpv6AndNonTcpTraffic)
{
    {
        SyntheticCapture capture(path, SyntheticCapture::Link::LinuxCooked);
        Flow f = web();
        capture.sendIpv6(40003, 80, Request);
        capture.handshake(f);
        capture.send(f, true, Request);
        capture.sendIpv6(80, 40003, ReplyHead);
    }
    const auto texts = read();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(payloadOf(texts[0]), Request);
}

TEST_F(CaptureFile, TruncatedFileGivesTheWholeFramesBeforeTheCut)
{
    {
        SyntheticCapture capture(path);
        Flow f = web();
        capture.handshake(f);
        capture.send(f, true, Request);
        capture.send(f, false, ReplyHead);
    }
    fs::resize_file(path, fs::file_size(path) - 10);
    const auto texts = read(CaptureSource::End::Failed);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(payloadOf(texts[0]), Request);
}

TEST_F(CaptureFile, FileThatIsNoCaptureIsRefused)
{
    std::string problem;
    EXPECT_EQ(CaptureSource::openFile((folder / "missing.pcap").string(), problem), nullptr);
    EXPECT_FALSE(problem.empty());
    std::ofstream(path) << "not a capture file at all, just text\n";
    problem.clear();
    EXPECT_EQ(CaptureSource::openFile(path, problem), nullptr);
    EXPECT_FALSE(problem.empty());
}

// pcapng (what dumpcap writes by default) goes through libpcap.
TEST_F(CaptureFile, PcapngFileIsReadToo)
{
    SyntheticCapture frames((folder / "unused.pcap").string());
    Flow f = web();
    const std::string frame = frames.frame(f.clientAddress, f.clientPort, f.serverAddress, 80, 1, 0x18, Request);
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto block = [&](uint32_t type, const std::string& body) {
        std::string padded = body + std::string((4 - body.size() % 4) % 4, '\0');
        const uint32_t length = uint32_t(12 + padded.size());
        return le32(type) + le32(length) + padded + le32(length);
    };
    const std::string sectionHeader = block(0x0a0d0d0a, le32(0x1a2b3c4d) + std::string("\x01\x00\x00\x00", 4) +
                                                            std::string(8, '\xff'));
    const std::string interfaceDescription = block(1, std::string("\x01\x00\x00\x00", 4) + le32(262144));
    const std::string packet = block(6, le32(0) + le32(0) + le32(0) + le32(uint32_t(frame.size())) +
                                            le32(uint32_t(frame.size())) + frame);
    std::ofstream(path, std::ios::binary) << sectionHeader << interfaceDescription << packet;
    const auto texts = read();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(payloadOf(texts[0]), Request);
}

TEST_F(CaptureFile, DamagedRecordLengthStopsTheReading)
{
    {
        SyntheticCapture capture(path);
        Flow f = web();
        capture.handshake(f);
        capture.send(f, true, Request);
        capture.send(f, false, ReplyHead);
    }
    // The last record's captured length (at 8 in its 16-byte header) made absurd.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = fs::file_size(path);
    const auto lastRecord = size - (14 + 20 + 20 + ReplyHead.size()) - 16;
    file.seekp(std::streamoff(lastRecord + 8));
    file.write("\xff\xff\xff\x7f", 4);
    file.close();
    const auto texts = read(CaptureSource::End::Failed);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(payloadOf(texts[0]), Request);
}

TEST_F(CaptureFile, RtmpConnectOverTwoChunksAndPlayCutAtTheStreamName)
{
    using namespace RtmpBytes;
    const std::string connect = connectCommand("vod", "rtmp://10.20.30.40:1935/vod");
    ASSERT_GT(connect.size(), 128u);
    ASSERT_LT(connect.size(), 256u);
    {
        SyntheticCapture capture(path);
        Flow f = rtmp();
        capture.handshake(f);
        // As players do: control messages that reuse a chunk stream with a longer message
        // (type-1 header), and createStream on the connect's chunk stream.
        const std::string stream = clientHandshake() + chunked(3, 20, connect) + chunked(2, 5, std::string(4, '\x01')) +
                                   chunked(2, 4, std::string(10, '\x02'), 128, 1) + setChunkSize(4096) +
                                   chunked(3, 20, amfString("createStream") + amfNumber(2) + amfNull(), 4096, 1) +
                                   chunked(8, 20, playCommand("mp4:clips/a.mp4"), 4096);
        // Segments cut across the handshake, chunk headers and the play message.
        for (size_t at = 0; at < stream.size(); at += 700)
            capture.send(f, true, stream.substr(at, 700));
        capture.send(f, false, std::string(3073, '\x03') + chunked(2, 20, amfString("_result")));
    }
    const auto texts = read();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(serverOf(texts[0]), " 193510.20.30.40    ");
    std::string expectedConnect;
    for (const char c : connect)
        expectedConnect.push_back(c >= 0x20 && c < 0x7f ? c : '.');
    EXPECT_EQ(payloadOf(texts[0]), expectedConnect);
    const std::string play = payloadOf(texts[1]);
    EXPECT_EQ(play.substr(play.find(".play") + 18), "mp4:clips/a.mp4") << "the play path runs to the end of the text";
    EXPECT_EQ(socketOf(texts[0]), socketOf(texts[1]));
}

TEST_F(CaptureFile, RtmpGarbageAfterTheHandshakeIsSkipped)
{
    {
        SyntheticCapture capture(path);
        Flow f = rtmp();
        capture.handshake(f);
        std::string garbage = RtmpBytes::clientHandshake();
        for (int i = 0; i < 5000; ++i)
            garbage.push_back(char(0x47 + i * 31));
        capture.send(f, true, garbage + RtmpBytes::chunked(3, 20, RtmpBytes::playCommand("late")));
        Flow again = rtmp();
        again.clientPort = 40101;
        capture.handshake(again);
        capture.send(again, true, RtmpBytes::clientHandshake() + RtmpBytes::chunked(3, 20, RtmpBytes::playCommand("ok")));
    }
    const auto texts = read();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(payloadOf(texts[0]).substr(payloadOf(texts[0]).size() - 2), "ok");
}

TEST_F(CaptureFile, StateStaysBoundedWithManyConnectionsAndHoles)
{
    PacketTextLimits limits;
    limits.maxConnections = 16;
    limits.maxPendingBytes = 4096;
    std::vector<std::string> texts;
    PacketTextMaker maker([&](std::string_view t) { texts.emplace_back(t); }, limits);
    SyntheticCapture frames(folder / "unused.pcap");
    for (uint16_t port = 1000; port < 1200; ++port) {
        const std::string f = frames.frame(SyntheticCapture::address("10.0.0.1"), port, SyntheticCapture::address("10.0.0.2"),
                                           80, 5000, 0x18, Request);
        maker.frame(1, reinterpret_cast<const uint8_t*>(f.data()), f.size());
        ASSERT_LE(maker.connectionCount(), 16u);
    }
    EXPECT_EQ(texts.size(), 200u);
    // One connection with a hole that never fills: the early data waits only up to the bound.
    Flow f = web();
    texts.clear();
    std::string hole = frames.frame(f.clientAddress, f.clientPort, f.serverAddress, 80, 100, 0x18, Request);
    maker.frame(1, reinterpret_cast<const uint8_t*>(hole.data()), hole.size());
    for (uint32_t i = 0; i < 10; ++i) {
        const std::string later = frames.frame(f.clientAddress, f.clientPort, f.serverAddress, 80,
                                               200 + uint32_t(Request.size()) + i * 1000, 0x18, std::string(1000, 'z'));
        maker.frame(1, reinterpret_cast<const uint8_t*>(later.data()), later.size());
    }
    const std::string after = frames.frame(f.clientAddress, f.clientPort, f.serverAddress, 80, 200 + uint32_t(Request.size()) + 10000,
                                           0x18, Request);
    maker.frame(1, reinterpret_cast<const uint8_t*>(after.data()), after.size());
    EXPECT_EQ(texts.size(), 2u) << "the first request, and the one after the given-up hole";
}

} // namespace

// The connection filter: asked with the client's and the server's ends when the client's
// SYN is seen, asked once more before the first text unless that let it through, and a
// refusal then keeps the connection silent, reply included.
TEST(ConnectionFilter, IsAskedAtTheSynAndBeforeTheFirstTextAndNoMore)
{
    const uint32_t client = SyntheticCapture::address("192.168.1.7");
    const uint32_t server = SyntheticCapture::address("93.184.216.34");
    const auto segment = [&](bool fromClient, uint32_t sequence, std::string_view payload, bool syn = false, bool ack = true) {
        TcpSegment s;
        s.sourceAddress = fromClient ? client : server;
        s.destinationAddress = fromClient ? server : client;
        s.sourcePort = fromClient ? 40001 : 80;
        s.destinationPort = fromClient ? 80 : 40001;
        s.sequence = sequence;
        s.syn = syn;
        s.ack = ack;
        s.payload = payload;
        return s;
    };
    const struct {
        const char* question;
        bool synSeen;
        std::vector<bool> answers; // in the order asked
        size_t asked;
        size_t texts; // of the request, the reply and the next request
    } cases[] = {
        {"let through at the SYN: asked once, every text goes out?", true, {true}, 1, 3},
        {"refused at the SYN and again at the first text: silent, never asked a third time?", true, {false, false}, 2, 0},
        {"refused at the SYN, let through at the first text (socket seen late): texts go out?", true, {false, true}, 2, 3},
        {"joined mid-stream: asked once, at the first text?", false, {true}, 1, 3},
        {"joined mid-stream and refused: silent after one question?", false, {false}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        std::vector<std::string> texts;
        std::vector<ConnectionEnds> asked;
        PacketTextMaker maker([&](std::string_view t) { texts.emplace_back(t); });
        maker.setFilter([&](const ConnectionEnds& ends) {
            asked.push_back(ends);
            return asked.size() <= c.answers.size() && c.answers[asked.size() - 1];
        });
        if (c.synSeen) {
            maker.segment(segment(true, 999, {}, true, false));
            maker.segment(segment(false, 499999, {}, true, true));
        }
        maker.segment(segment(true, 1000, Request));
        maker.segment(segment(false, 500000, ReplyHead));
        maker.segment(segment(true, 1000 + uint32_t(Request.size()), Request));
        EXPECT_EQ(asked.size(), c.asked);
        EXPECT_EQ(texts.size(), c.texts);
        for (const ConnectionEnds& ends : asked) {
            EXPECT_EQ(ends.clientAddress, client);
            EXPECT_EQ(ends.clientPort, 40001);
            EXPECT_EQ(ends.serverAddress, server);
            EXPECT_EQ(ends.serverPort, 80);
        }
    }
}
