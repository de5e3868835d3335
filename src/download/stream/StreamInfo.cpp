#include "download/stream/StreamInfo.h"

#include <algorithm>

namespace {

void sortHighestFirst(QList<StreamQuality>& qualities)
{
    // A picture's area from the web's figures may not fit an int.
    const auto area = [](const StreamQuality& q) { return qint64(q.width) * q.height; };
    std::stable_sort(qualities.begin(), qualities.end(), [&area](const StreamQuality& a, const StreamQuality& b) {
        if (area(a) != area(b))
            return area(a) > area(b);
        return a.bandwidth > b.bandwidth;
    });
}

} // namespace

QString StreamQuality::label() const
{
    const QString rate = bandwidth >= 1000000 ? QStringLiteral("%1 Mbps").arg(double(bandwidth) / 1e6, 0, 'f', 2)
                                              : QStringLiteral("%1 kbps").arg(bandwidth / 1000);
    if (width <= 0 || height <= 0)
        return rate;
    return QStringLiteral("%1x%2, %3").arg(width).arg(height).arg(rate);
}

StreamInfo StreamInfo::fromMaster(const HlsMasterPlaylist& master, const QUrl& address)
{
    StreamInfo info;
    info.address = address;
    info.isProtected = master.isProtected();
    for (const HlsVariant& v : master.variants) {
        StreamQuality q;
        q.width = v.width;
        q.height = v.height;
        q.bandwidth = v.averageBandwidth > 0 ? v.averageBandwidth : v.bandwidth;
        q.playlist = v.uri;
        // The group's default audio, else its first one with its own playlist.
        const HlsRendition* audio = nullptr;
        for (const HlsRendition& r : master.renditions) {
            if (r.type != QLatin1String("AUDIO") || r.groupId != v.audioGroup || v.audioGroup.isEmpty() || r.uri.isEmpty())
                continue;
            if (!audio || (r.isDefault && !audio->isDefault))
                audio = &r;
        }
        if (audio && audio->uri != v.uri)
            q.audioPlaylist = audio->uri;
        info.qualities.append(q);
        info.parts.append(v.uri);
    }
    for (const HlsRendition& r : master.renditions) {
        if (!r.uri.isEmpty())
            info.parts.append(r.uri);
    }
    info.parts.append(master.iFramePlaylists);
    sortHighestFirst(info.qualities);
    return info;
}

StreamInfo StreamInfo::fromMedia(const HlsMediaPlaylist& media, const QUrl& address)
{
    StreamInfo info;
    info.address = address;
    StreamQuality q;
    q.playlist = address;
    info.qualities.append(q);
    info.addMedia(media, address);
    return info;
}

void StreamInfo::addMedia(const HlsMediaPlaylist& media, const QUrl& address)
{
    endedMediaAddress = media.endList ? address : QUrl();
    endedMedia = media.endList ? media : HlsMediaPlaylist();
    live = media.isLive();
    isProtected = isProtected || media.isProtected();
    duration = live ? -1 : media.duration();
    if (!media.segments.isEmpty())
        segmentSamples.append(media.segments.first().uri);
}

StreamInfo StreamInfo::fromDash(const DashManifest& manifest, const QUrl& address)
{
    StreamInfo info;
    info.kind = Dash;
    info.address = address;
    info.live = manifest.dynamic;
    info.isProtected = manifest.isProtected;
    info.duration = manifest.dynamic ? -1 : manifest.duration;
    int audio = -1;
    for (qsizetype i = 0; i < manifest.audio.size(); ++i) {
        if (audio < 0 || manifest.audio[i].bandwidth > manifest.audio[audio].bandwidth)
            audio = int(i);
    }
    const qint64 audioRate = audio >= 0 ? manifest.audio[audio].bandwidth : 0;
    for (const QList<DashRepresentation>* list : {&manifest.video, &manifest.audio}) {
        for (const DashRepresentation& r : *list) {
            if (r.addressing.form == DashAddressing::Base && !r.addressing.base.isEmpty())
                info.parts.append(r.addressing.base);
        }
    }
    for (qsizetype i = 0; i < manifest.video.size(); ++i) {
        const DashRepresentation& r = manifest.video[i];
        StreamQuality q;
        q.width = r.width;
        q.height = r.height;
        q.bandwidth = r.bandwidth + audioRate;
        q.dashVideo = int(i);
        q.dashAudio = audio;
        info.qualities.append(q);
    }
    if (info.qualities.isEmpty() && audio >= 0) {
        StreamQuality q;
        q.bandwidth = audioRate;
        q.dashAudio = audio;
        info.qualities.append(q);
    }
    sortHighestFirst(info.qualities);
    return info;
}

qint64 StreamInfo::estimatedBytes(int quality) const
{
    if (duration < 0 || quality < 0 || quality >= qualities.size() || qualities[quality].bandwidth <= 0)
        return -1;
    // Figures from the web: an estimate past what a size can hold is no estimate.
    const double bytes = double(qualities[quality].bandwidth) / 8 * duration;
    return bytes < 9e18 ? qint64(bytes) : -1;
}

bool StreamInfo::passesAdFilter(bool adFilter, double minSeconds) const
{
    if (!adFilter || live || duration < 0)
        return true;
    return duration > minSeconds;
}
