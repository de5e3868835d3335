// Fuzz target over the HLS playlist reader: any text a server sends, read against a fixed
// playlist address.
#include "download/stream/HlsPlaylist.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto playlist = HlsPlaylist::parse(text, QUrl(QStringLiteral("https://media.example/live/index.m3u8")));
    if (playlist && !playlist->isMaster)
        (void)playlist->media.duration();
    return 0;
}
