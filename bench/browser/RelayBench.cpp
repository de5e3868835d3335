// Relay benchmark: browser records per second from tidewatch-browser-host's standard input
// to the program's message window. A real host process gets N records (native messaging
// frames) written as fast as it takes them; the clock runs from the first byte written to
// the last record raised by a real message window.
#include "NativeMessageReader.h"

#include "monitor/frmMessage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 50000;
    QString host = QCoreApplication::applicationDirPath() + "/../bin/tidewatch-browser-host";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            count = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--host") == 0)
            host = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    frmMessage window;
    if (!window.isListening()) {
        std::fprintf(stderr, "the message window does not listen\n");
        return 1;
    }
    int received = 0;
    qint64 bytes = 0;
    QObject::connect(&window, &frmMessage::BrowserRecord, &window, [&](const QByteArray& json) {
        ++received;
        bytes += json.size();
    });

    // Records as a media element's first answer makes them: headers, sizes, a long cookie.
    QByteArray input;
    for (int i = 0; i < count; ++i) {
        const std::string json = "{\"v\":1,\"url\":\"https://media.quillfen.com/v/" + std::to_string(i)
            + ".mp4?sig=0123456789abcdef\",\"method\":\"GET\",\"status\":206,\"type\":\"media\","
              "\"pageUrl\":\"https://www.quillfen.com/watch?v=42\",\"pageTitle\":\"Evening tide\",\"tabId\":3,"
              "\"request\":{\"referer\":\"https://www.quillfen.com/watch?v=42\",\"cookie\":\"session="
            + std::string(120, 'c')
            + "\",\"userAgent\":\"Mozilla/5.0 (X11; Linux x86_64) Gecko/20100101 Firefox/128.0\"},"
              "\"response\":{\"contentType\":\"video/mp4\",\"contentLength\":65536,"
              "\"contentRange\":\"bytes 0-65535/10485760\"}}";
        input += QByteArray::fromStdString(NativeMessageReader::Encode(json));
    }

    QProcess process;
    process.start(host, {QStringLiteral("chrome-extension://mppmhoaijdhlipgcnobondpjfanafknb/")});
    if (!process.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(host));
        return 1;
    }
    // Replies are read as they come so the host never waits on a full pipe.
    QByteArray replies;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &window,
                     [&] { replies += process.readAllStandardOutput(); });

    QElapsedTimer clock;
    clock.start();
    process.write(input);
    const QDeadlineTimer deadline(120000);
    while (received < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    process.closeWriteChannel();
    process.waitForFinished(5000);
    replies += process.readAllStandardOutput();

    const int oks = int(replies.count("{\"ok\":true}"));
    std::printf("relay: %d records (%.0f bytes each) in %.3f s: %.0f records/s, %.1f MB/s; %d ok replies\n",
                received, received ? double(bytes) / received : 0.0, seconds, received / seconds,
                double(bytes) / seconds / 1e6, oks);
    return received == count && oks == count ? 0 : 1;
}
