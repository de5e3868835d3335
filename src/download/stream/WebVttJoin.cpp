#include "download/stream/WebVttJoin.h"

#include <QByteArrayList>

namespace {

// The blocks of a WebVTT text, split at blank lines, with line ends made plain.
QByteArrayList blocksOf(QByteArray text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QByteArrayList blocks;
    QByteArray current;
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().isEmpty()) {
            if (!current.isEmpty())
                blocks << current;
            current.clear();
            continue;
        }
        current += current.isEmpty() ? line : '\n' + line;
    }
    if (!current.isEmpty())
        blocks << current;
    return blocks;
}

bool isCue(const QByteArray& block)
{
    // A cue's timing line is its first or, after an identifier, its second.
    const QByteArrayList lines = block.split('\n');
    return lines.value(0).contains("-->") || lines.value(1).contains("-->");
}

} // namespace

namespace WebVttJoin {

QByteArray join(const QList<QByteArray>& segments)
{
    QByteArrayList kept;
    QByteArray previousCue;
    bool anyCue = false;
    for (const QByteArray& segment : segments) {
        QByteArrayList blocks = blocksOf(segment);
        if (!blocks.isEmpty() && blocks.first().startsWith("WEBVTT"))
            blocks.removeFirst();
        for (const QByteArray& block : std::as_const(blocks)) {
            if (isCue(block)) {
                if (block == previousCue)
                    continue;
                previousCue = block;
                anyCue = true;
                kept << block;
            } else if (block.startsWith("NOTE") || !anyCue) {
                kept << block;
            }
        }
    }
    QByteArray text = "WEBVTT\n\n";
    for (const QByteArray& block : std::as_const(kept))
        text += block + "\n\n";
    return text;
}

} // namespace WebVttJoin
