/*
 * Turns a parsed HLS master or media playlist, or a DASH manifest, into a StreamInfo: its
 * qualities sorted largest picture first, the addresses that belong to the stream, and its live,
 * protection and duration figures. fromMaster makes one quality per variant and attaches its
 * group's audio and subtitle renditions. Live state, protection and duration come from a media
 * playlist, so a master's info is completed by a later addMedia call. fromDash pairs every video
 * with the fastest audio and lists the fastest audio of each language. StreamQuality's methods
 * then resolve a chosen language to an HLS playlist or a DASH audio index, falling back to the
 * default.
 */
#include "download/stream/StreamInfo.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Orders by picture area, and by bandwidth among equal areas; stable_sort keeps the source order
// for exact ties. Audio-only qualities have area 0 and sink below every picture: 1920x1080
// (2,073,600) precedes 1280x720 (921,600) whatever their rates.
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

// "avc1.64001f,mp4a.40.2" as "H.264/AAC"; a codec we have no name for by its own short
// name, if that is a plain word.
QString codecNames(const QString& codecs)
{
    // Matched on the lowercased part before the first dot; an entry with an empty shown name is
    // known but dropped, so it never reaches a label and is not echoed by the plain-word rule.
    static const struct {
        const char* family;
        const char* shown; // empty: not worth showing
    } Known[] = {{"avc1", "H.264"}, {"avc3", "H.264"}, {"hvc1", "H.265"}, {"hev1", "H.265"}, {"av01", "AV1"},
                 {"vp09", "VP9"},   {"vp9", "VP9"},    {"vp8", "VP8"},    {"mp4a", "AAC"},   {"ac-3", "AC-3"},
                 {"ec-3", "E-AC-3"}, {"opus", "Opus"}, {"flac", "FLAC"},  {"stpp", ""},      {"wvtt", ""}};
    QStringList names;
    for (const QString& codec : codecs.split(u',', Qt::SkipEmptyParts)) {
        // " AVC1.64001f" gives "avc1".
        const QString family = codec.trimmed().section(u'.', 0, 0).toLower();
        QString name;
        bool known = false;
        for (const auto& k : Known) {
            if (family == QLatin1StringView(k.family)) {
                name = QString::fromLatin1(k.shown);
                known = true;
                break;
            }
        }
        // A family outside the table is shown as itself only if it is one to eight lowercase
        // letters, digits or hyphens; anything longer or odder is left out.
        static const QRegularExpression Plain(QStringLiteral("^[a-z0-9-]{1,8}$"));
        if (!known && Plain.match(family).hasMatch())
            name = family;
        // Duplicates collapse: "avc1.4d401f,avc3.64001f,mp4a.40.2" yields "H.264/AAC".
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    // Empty when no codec gave a name, which label() treats as having no codecs.
    return names.join(u'/');
}

// Renditions of one type in one group; those without a URI are skipped because they have no
// playlist to fetch. An empty group yields none, even for renditions with an empty group id.
QList<StreamRendition> renditionsOf(const HlsMasterPlaylist& master, QLatin1StringView type, const QString& group)
{
    QList<StreamRendition> found;
    if (group.isEmpty())
        return found;
    for (const HlsRendition& r : master.renditions) {
        if (r.type == type && r.groupId == group && !r.uri.isEmpty())
            found.append({r.language, r.name, r.uri, r.isDefault});
    }
    return found;
}

} // namespace

// Rates from 1,000,000 up show in Mbps with two decimals, lower ones as whole kbps, truncated:
// 2,500,000 gives "2.50 Mbps" and 999,999 gives "999 kbps". The resolution needs both dimensions.
// StreamJob::qualityIndex matches saved rows against these strings, so changing the format loses
// saved choices.
QString StreamQuality::label(bool withCodecs) const
{
    const QString rate = bandwidth >= 1000000 ? QStringLiteral("%1 Mbps").arg(double(bandwidth) / 1e6, 0, 'f', 2)
                                              : QStringLiteral("%1 kbps").arg(bandwidth / 1000);
    QString text = width > 0 && height > 0 ? QStringLiteral("%1x%2, %3").arg(width).arg(height).arg(rate) : rate;
    const QString names = withCodecs ? codecNames(codecs) : QString();
    return names.isEmpty() ? text : text + QStringLiteral(", ") + names;
}

// The first rendition whose language equals the asked one, ignoring case; an empty request never
// matches, which sends audioFor and dashAudioFor to their defaults.
const StreamRendition* StreamQuality::audioIn(const QString& language) const
{
    for (const StreamRendition& r : audios) {
        if (!language.isEmpty() && r.language.compare(language, Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

QUrl StreamQuality::audioFor(const QString& language) const
{
    const StreamRendition* r = audioIn(language);
    // A matched rendition without its own playlist also falls back to audioPlaylist.
    return r && !r->playlist.isEmpty() ? r->playlist : audioPlaylist;
}

int StreamQuality::dashAudioFor(const QString& language) const
{
    const StreamRendition* r = audioIn(language);
    // A matched rendition with no DASH index (-1) also falls back to dashAudio.
    return r && r->dashAudio >= 0 ? r->dashAudio : dashAudio;
}

bool StreamQuality::isDefaultAudio(const StreamRendition& audio) const
{
    // A DASH rendition is the default when it names the same audio representation. An HLS one is
    // the default when its playlist equals audioPlaylist; a rendition without a playlist never is.
    return audio.dashAudio >= 0 ? audio.dashAudio == dashAudio : !audio.playlist.isEmpty() && audio.playlist == audioPlaylist;
}

QStringList StreamQuality::audioLanguages() const
{
    QStringList languages;
    for (const StreamRendition& r : audios) {
        // Case-insensitive: "en" then "EN" gives just "en", keeping the first spelling.
        if (!r.language.isEmpty() && !languages.contains(r.language, Qt::CaseInsensitive))
            languages << r.language;
    }
    return languages;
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
        // AVERAGE-BANDWIDTH when given, else the peak BANDWIDTH.
        q.bandwidth = v.averageBandwidth > 0 ? v.averageBandwidth : v.bandwidth;
        q.playlist = v.uri;
        q.codecs = v.codecs;
        q.audios = renditionsOf(master, QLatin1StringView("AUDIO"), v.audioGroup);
        // An audio rendition listed as a variant is its own audio: it takes no other.
        if (std::any_of(q.audios.cbegin(), q.audios.cend(), [&v](const StreamRendition& r) { return r.playlist == v.uri; }))
            q.audios.clear();
        // The group's default audio, else its first one with its own playlist.
        const StreamRendition* audio = nullptr;
        // Keeps the first rendition and replaces it only with a default one while the kept one is
        // not default, so the first default wins. The const view keeps the list from detaching
        // while a pointer into it is held.
        for (const StreamRendition& r : std::as_const(q.audios)) {
            if (!audio || (r.isDefault && !audio->isDefault))
                audio = &r;
        }
        if (audio)
            q.audioPlaylist = audio->playlist;
        q.subtitles = renditionsOf(master, QLatin1StringView("SUBTITLES"), v.subtitleGroup);
        info.qualities.append(q);
        // parts keeps the master's order: variants, then renditions with a URI, then the I-frame
        // playlists.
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

// The single quality has no size or bandwidth: its label is "0 kbps" and estimatedBytes gives -1.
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

// Each call overwrites live, duration and the kept ended playlist, so the last media playlist read
// decides them; protection only accumulates, and each non-empty playlist adds one segment sample.
void StreamInfo::addMedia(const HlsMediaPlaylist& media, const QUrl& address)
{
    // A playlist without its end clears the kept copy, so a live stream never reuses stale
    // segments.
    endedMediaAddress = media.endList ? address : QUrl();
    endedMedia = media.endList ? media : HlsMediaPlaylist();
    live = media.isLive();
    isProtected = isProtected || media.isProtected();
    // -1 makes estimatedBytes and passesAdFilter treat the length as unknown.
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
    // The fastest audio; only a strictly faster one replaces it, so the earliest wins ties. -1
    // when there is no audio.
    for (qsizetype i = 0; i < manifest.audio.size(); ++i) {
        if (audio < 0 || manifest.audio[i].bandwidth > manifest.audio[audio].bandwidth)
            audio = int(i);
    }
    const qint64 audioRate = audio >= 0 ? manifest.audio[audio].bandwidth : 0;
    for (const QList<DashRepresentation>* list : {&manifest.video, &manifest.audio}) {
        for (const DashRepresentation& r : *list) {
            // Only representations kept at one base address are parts; any other addressing form
            // adds none.
            if (r.addressing.form == DashAddressing::Base && !r.addressing.base.isEmpty())
                info.parts.append(r.addressing.base);
        }
    }
    // Every language's best audio, in the manifest's order of languages.
    QList<StreamRendition> audios;
    for (qsizetype i = 0; i < manifest.audio.size(); ++i) {
        const DashRepresentation& r = manifest.audio[i];
        // Audio without a language is never offered by language, though it can still be the one
        // every quality uses.
        if (r.language.isEmpty())
            continue;
        auto same = std::find_if(audios.begin(), audios.end(), [&r](const StreamRendition& a) {
            return a.language.compare(r.language, Qt::CaseInsensitive) == 0;
        });
        // A later audio in the same language replaces the kept one only when strictly faster, so
        // each language keeps its fastest, and the chosen audio is marked default. The id becomes
        // the rendition's name.
        if (same == audios.end())
            audios.append({r.language, r.id, {}, int(i) == audio, int(i)});
        else if (r.bandwidth > manifest.audio[same->dashAudio].bandwidth && same->dashAudio != audio)
            *same = {r.language, r.id, {}, int(i) == audio, int(i)};
    }
    for (qsizetype i = 0; i < manifest.video.size(); ++i) {
        const DashRepresentation& r = manifest.video[i];
        StreamQuality q;
        q.width = r.width;
        q.height = r.height;
        // 2,000,000 of video plus 128,000 of audio gives 2,128,000, which label and estimatedBytes
        // show.
        q.bandwidth = r.bandwidth + audioRate;
        q.codecs = audio >= 0 ? r.codecs + u',' + manifest.audio[audio].codecs : r.codecs;
        q.dashVideo = int(i);
        q.dashAudio = audio;
        q.audios = audios;
        info.qualities.append(q);
    }
    // An audio-only manifest still yields one quality, with no picture and no audio list.
    if (info.qualities.isEmpty() && audio >= 0) {
        StreamQuality q;
        q.bandwidth = audioRate;
        q.codecs = manifest.audio[audio].codecs;
        q.dashAudio = audio;
        info.qualities.append(q);
    }
    sortHighestFirst(info.qualities);
    return info;
}

// bandwidth / 8 × duration: 2,500,000 bps over 600 s gives 187,500,000 bytes. A bad index, an
// unknown duration or no bandwidth give -1.
qint64 StreamInfo::estimatedBytes(int quality) const
{
    if (duration < 0 || quality < 0 || quality >= qualities.size() || qualities[quality].bandwidth <= 0)
        return -1;
    // Figures from the web: an estimate past what a size can hold is no estimate.
    const double bytes = double(qualities[quality].bandwidth) / 8 * duration;
    // 9e18 stays below the qint64 maximum (about 9.22e18), so the conversion cannot overflow.
    return bytes < 9e18 ? qint64(bytes) : -1;
}

// Live and unknown-length streams pass whatever minSeconds is; others must be strictly longer, so
// 30 s fails a 30 s minimum.
bool StreamInfo::passesAdFilter(bool adFilter, double minSeconds) const
{
    if (!adFilter || live || duration < 0)
        return true;
    return duration > minSeconds;
}
