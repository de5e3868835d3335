#pragma once

#include "download/ByteCount.h"

#include <QString>

// What one chunk of the RTMP tool's output says: the kilobytes of the last progress line
// in it (0 when it holds none) and whether it holds the completion text.
struct RtmpChunkReport {
    ByteCount kiloBytes;
    bool complete = false;
};

// The size is the number between the last carriage return and the last " kb" after it
// (any case); the completion text is "download complete" (any case).
RtmpChunkReport readRtmpChunk(const QString& chunk);
