#pragma once

#include "MediaFixtures.h"
#include "StreamFixtures.h"

#include "download/stream/StreamReader.h"
#include "platform/ProgramFolder.h"
#include "support/StreamServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

// The page's headers the stream tests send; the server's guarded folder wants the cookie's
// token and the referrer.
inline const StreamHeaders PageHeaders{{"Cookie", "session=1; token=s3cret"},
                                       {"Referer", "http://page.example/watch"},
                                       {"User-Agent", "TidewatchTest/1"}};

// A suite over streams made once by ffmpeg in a temporary root and served there by
// tests/support/stream-server.py; each test writes into an empty folder of its own.
class StreamSuite : public ::testing::Test {
protected:
    using Maker = bool (*)(const QString& root, QString* problem);

    // For SetUpTestSuite: makes the streams and starts the server with `options`.
    static void serve(std::initializer_list<Maker> makers, const QStringList& options)
    {
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
        s_root = std::make_unique<QTemporaryDir>();
        QString problem;
        s_ready = true;
        for (Maker make : makers)
            s_ready = s_ready && make(s_root->path(), &problem);
        s_server = std::make_unique<StreamServer>();
        s_ready = s_ready && s_server->start(s_root->path(), options);
        s_problem = problem + s_server->problem();
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_root.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << s_problem.toStdString();
        ASSERT_TRUE(m_out.isValid());
    }

    // What the offer reads of a served stream.
    static StreamInfo read(const QString& path, const StreamHeaders& headers = PageHeaders)
    {
        StreamReader reader;
        QSignalSpy ready(&reader, &StreamReader::ready);
        QSignalSpy failed(&reader, &StreamReader::failed);
        reader.read(s_server->url(path), headers);
        for (int i = 0; i < 100 && ready.isEmpty() && failed.isEmpty(); ++i)
            ready.wait(100);
        EXPECT_EQ(ready.size(), 1) << (failed.isEmpty() ? "no answer" : failed.first().first().toString().toStdString());
        return ready.isEmpty() ? StreamInfo{} : ready.first().first().value<StreamInfo>();
    }

    static void expectPlayable(const QString& path, const QString& video, double seconds = StreamFixtures::SourceSeconds,
                               double tolerance = 0.2)
    {
        const QStringList streams = MediaFixtures::probeStreams(path);
        EXPECT_TRUE(streams.contains(video)) << streams.join(' ').toStdString();
        EXPECT_TRUE(streams.contains("audio:aac")) << streams.join(' ').toStdString();
        EXPECT_NEAR(MediaFixtures::probeDuration(path), seconds, tolerance);
        QString problem;
        EXPECT_TRUE(StreamFixtures::decodesCleanly(path, &problem)) << problem.toStdString();
    }

    static inline std::unique_ptr<QTemporaryDir> s_root;
    static inline std::unique_ptr<StreamServer> s_server;
    static inline bool s_ready = false;
    static inline QString s_problem;
    QTemporaryDir m_out;
};
