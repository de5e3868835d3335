#include "download/RtmpProgressText.h"

RtmpChunkReport readRtmpChunk(const QString& chunk)
{
    const QString text = chunk.toLower();
    RtmpChunkReport report;
    const qsizetype unit = text.lastIndexOf(QStringLiteral(" kb"));
    if (unit >= 0) {
        const qsizetype cr = unit > 0 ? text.lastIndexOf(u'\r', unit - 1) : -1;
        if (cr >= 0) {
            if (const auto size = ByteCount::fromDecimalText(QStringView(text).mid(cr + 1, unit - cr - 1)))
                report.kiloBytes = *size;
        }
    }
    report.complete = text.contains(QStringLiteral("download complete"));
    return report;
}
