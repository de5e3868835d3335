#pragma once

#include "download/ByteCount.h"

#include <QObject>
#include <QString>

class ConsoleTool;

// Downloads an RTMP stream into a file by running "rtmp.dll" of the program folder
// (arguments "-r" address, "-y" play path, "-o" file, each exactly one argument) and
// reading its output. Speaks in kilobytes, as the tool does.
//
// The run is asynchronous: BeginDownload returns once the tool has started (or failed to).
// Progress is raised for every chunk of output that does not hold the completion text.
// Completion is raised once the tool has ended, when it printed "download complete" and
// exited with status 0; its size is the last size the tool printed. Any other end of a run
// that was not cancelled raises DownloadError with a readable description (this includes
// a tool that cannot be started: the runner's message becomes the error text).
class CRtmpDelegate : public QObject {
    Q_OBJECT
public:
    explicit CRtmpDelegate(QObject* parent = nullptr);
    ~CRtmpDelegate() override;

    // Starts the tool and returns; a tool that cannot start raises DownloadError at once.
    void BeginDownload(const QString& sURL, const QString& sFileName, const QString& sRtmpPlayPath);
    // Ends the tool and raises DownloadCancelled with the last size.
    void CancelDownload();
    // The size of a stream is never known in advance: always -1.
    ByteCount GetURLFileSize() const { return ByteCount::fromWhole(-1); }

    // The runner that starts the tool (its CommandLine shows the last command).
    ConsoleTool& Runner() { return *objDos; }

signals:
    void DownloadProgress(ByteCount CurKBytes);
    void DownloadComplete(ByteCount MaxKBytes);
    void DownloadCancelled(ByteCount CurKBytes);
    void DownloadError(const QString& strError);

private:
    void ReceiveOutputs(const QString& chunk);
    // The tool has ended: completion or failure, judged at once.
    void CommandOver();

    ConsoleTool* objDos;
    ByteCount m_lastSize;
    ByteCount m_lastPrintedSize;
    bool m_complete = false;
    bool m_cancelled = false;
};
