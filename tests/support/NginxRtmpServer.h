#pragma once

#include "support/NginxProcess.h"

#include <QString>
#include <QTemporaryDir>

// nginx with its RTMP module on 127.0.0.1:1935 (tests using it take the ctest
// RESOURCE_LOCK "rtmp1935"), playing the files of one folder as stored streams. Test runs
// of other build folders may want the port at the same time: start() waits for the
// machine-wide lock file /tmp/tidewatch-rtmp1935.lock (held while the object lives) and for
// the port to be free, and fails rather than talk to a server that is not its own.
//
//   NginxRtmpServer rtmp;
//   if (!rtmp.start(mediaFolder)) GTEST_SKIP() << rtmp.problem();   // or FAIL()
//   // rtmp://127.0.0.1:1935/vod with the play path "clip.flv"
//
// The configuration, pid file and logs live in a temporary folder; the server stops when
// the object goes.
class NginxRtmpServer {
public:
    static constexpr quint16 Port = 1935;

    NginxRtmpServer() = default;
    ~NginxRtmpServer();
    NginxRtmpServer(const NginxRtmpServer&) = delete;
    NginxRtmpServer& operator=(const NginxRtmpServer&) = delete;

    // Starts nginx and waits until the port answers (at most a few seconds).
    bool start(const QString& mediaFolder);
    // "rtmp://127.0.0.1:1935/vod"
    static QString applicationUrl();
    // Why start() failed, with the end of nginx's error log.
    QString problem() const { return m_problem; }

private:
    bool takePort();

    QTemporaryDir m_dir;
    NginxProcess m_nginx;
    QString m_problem;
    int m_lockFd = -1;
};

// Makes a small FLV file with ffmpeg's test picture (duration not written, so the whole
// stream counts as complete). Returns false and fills `problem` when ffmpeg fails.
// `noisy` covers the picture with noise that barely compresses (about 1.7 MB a second at
// 320x240), for streams that take a while to move even over loopback.
bool makeTestFlv(const QString& path, int seconds, const QString& size, QString* problem, bool noisy = false);
