#pragma once

#include "download/ByteCount.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

// The four download events of one source (DownloaderIII or CRtmpDelegate), in the order
// they were raised, kept by the test.
template <typename Source>
struct DownloadEventLog {
    struct Entry {
        QString kind; // "progress", "complete", "cancelled" or "error"
        ByteCount count;
        QString text;
    };

    explicit DownloadEventLog(Source& source)
    {
        QObject::connect(&source, &Source::DownloadProgress, &source, [this](ByteCount c) { list.push_back({"progress", c, {}}); });
        QObject::connect(&source, &Source::DownloadComplete, &source, [this](ByteCount c) { list.push_back({"complete", c, {}}); });
        QObject::connect(&source, &Source::DownloadCancelled, &source, [this](ByteCount c) { list.push_back({"cancelled", c, {}}); });
        QObject::connect(&source, &Source::DownloadError, &source, [this](const QString& t) { list.push_back({"error", {}, t}); });
    }
    QStringList kinds() const
    {
        QStringList k;
        for (const auto& e : list)
            k << e.kind;
        return k;
    }
    // The transfer has ended: completed, cancelled or failed.
    bool ended() const
    {
        return !list.empty() && list.back().kind != QStringLiteral("progress");
    }
    // The kinds with each run of progress reports counted once.
    QStringList phases() const
    {
        QStringList k;
        for (const auto& e : list)
            if (k.isEmpty() || k.last() != e.kind)
                k << e.kind;
        return k;
    }
    std::vector<Entry> list;
};
