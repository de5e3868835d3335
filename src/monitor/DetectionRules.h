#pragma once

#include "monitor/ContentTypes.h"
#include "monitor/MRtmp.h"
#include "monitor/MhSocketManager.h"
#include "monitor/RecentStreams.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The rules that decide, for every packet text, whether the browser is fetching a video
// or a piece of music and which address to offer: an RTMP stream set-up, a request for a
// media file or a known video request, a redirect to one, or a reply whose content type
// names video or audio on a socket whose request address was recorded. A found item is
// handed to PopDownloadWindow(strURL, RtmpPlayPath); the rules never report anything.
// HLS and DASH playlists count as media too (by address or content type), and the
// segments of a stream seen in the last minutes are never handed off on their own.
//
// A new object is ready to use: the build's site list, the built-in file types, the
// content-type lists built, the engine on.
class DetectionRules {
public:
    using HandOff = std::function<void(const std::string& strURL, const std::string& RtmpPlayPath)>;
    using StreamHandOff = std::function<void(const std::string& streamUrl)>;
    using Yield = std::function<void()>;

    // The build's site words, comma-separated; "*" monitors all sites.
    static constexpr std::string_view EditionSites = TIDEWATCH_EDITION_SITES;
    static constexpr std::string_view BuiltInFileTypes =
        ".flv;.f4v;.iflv;.wmv;.asf;.3gp;.3g2;.mp4;.m4v;.rm;.rmvb;.mov;.avi;.mpg;.mpeg;.mp3;.wma;.mp3;.wav;";

    DetectionRules();

    // PopDownloadWindow: called for every found item, play path empty except for RTMP.
    void SetHandOff(HandOff popDownloadWindow) { m_handOff = std::move(popDownloadWindow); }
    // When set, a playlist or manifest found goes here instead, to be read for its offer.
    void SetStreamHandOff(StreamHandOff handOff) { m_streamHandOff = std::move(handOff); }
    // Runs before a new address is taken as the last one: the window lets pending
    // messages run there (another packet may then be handled to its end).
    void SetYield(Yield yield) { m_yield = std::move(yield); }

    // The site words, split at ","; "*" means every site, and any other one-character
    // value lets no site pass.
    void SetSites(std::string_view editionSites = EditionSites);
    // The monitored file types, split at ";". The piece after the last ";" never counts.
    void SetFileTypes(std::string_view monitorFileTypes);
    void SetEnableVideoMonitor(bool enabled) { m_enabled = enabled; }
    bool EnableVideoMonitor() const { return m_enabled; }

    // True for addresses of pages, scripts and pictures: the last three characters of the
    // lower-cased address are one of ".js", "css", "vbs", "jpg", "gif", "png", "bmp",
    // "swf", "tml".
    static bool Filter(std::string_view url);

    // The site test: "*" passes every text, otherwise the text must contain a site word.
    bool PassesSiteTest(std::string_view text) const;
    // Whether the lower-cased address contains one of the monitored file types.
    bool HasMonitoredFileType(std::string_view address) const;
    // "videoplayback?", "get_video?" with "youtube", or "getflv" in the lower-cased address.
    static bool IsKnownVideoRequest(std::string_view address);
    // The duplicate test: false for the last address that passed it; otherwise lets
    // pending events run and takes the address as the last one.
    bool TakeNewAddress(const std::string& address);

    // Sniffer1_OnPacket. The text must stay valid for the call.
    void OnPacket(std::string_view cPacket);
    // txtContentTypeReceiver_Change: a note of the address, CR LF, the content type. It is
    // handled whether the engine is on or not, and without the site test; a note with an
    // empty address is ignored.
    void OnContentTypeNote(std::string_view note);

    MRtmp& Rtmp() { return m_rtmp; }
    MhSocketManager& Sockets() { return m_sockets; }
    const MhSocketManager& Sockets() const { return m_sockets; }
    RecentStreams& Streams() { return m_streams; }
    ContentTypes& Types() { return m_types; }
    const ContentTypes& Types() const { return m_types; }
    // strLastURL: the last address that passed the duplicate test.
    const std::string& LastUrl() const { return m_lastUrl; }

private:
    void contentTypeStep(std::string_view text, std::int32_t socket);
    void handOff(const std::string& url, const std::string& playPath = std::string(), bool stream = false);

    HandOff m_handOff;
    StreamHandOff m_streamHandOff;
    Yield m_yield;
    bool m_enabled = true;
    bool m_allSites = false;
    std::vector<std::string> m_sites;     // trimmed words that can match
    std::vector<std::string> m_fileTypes; // pieces that can match, as written
    std::string m_lastUrl;
    MRtmp m_rtmp;
    MhSocketManager m_sockets;
    ContentTypes m_types;
    RecentStreams m_streams;
};
