#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the browser extension tells about one media request, as tidewatch-browser-host
// relays it in a 'B' frame (schema version 1). Only the request headers named here are
// ever taken from a record, so Range, If-*, Accept-Encoding, Content-*, Connection and
// Authorization can never travel with an item.
struct BrowserRecord {
    static constexpr int Version = 1;

    struct RequestHeaders {
        std::string referer;
        std::string cookie;
        std::string userAgent;
        std::string origin;
        bool operator==(const RequestHeaders&) const = default;
    };
    struct ResponseHeaders {
        std::string contentType;
        std::optional<std::int64_t> contentLength;
        std::string contentRange;
        std::string contentDisposition;
        std::string etag;
        std::string lastModified;
    };

    std::string url;
    std::string method = "GET";
    int status = 0; // 0 when no answer was seen (a context-menu record)
    std::string type;
    std::string pageUrl;
    std::string pageTitle;
    std::int64_t tabId = -1;
    RequestHeaders request;
    ResponseHeaders response;
    bool user = false; // asked for with the context menu

    // The whole size in bytes when the answer tells it: the total of Content-Range
    // ("bytes 0-1/4096" gives 4096), else Content-Length of a 200 answer. A media
    // element's first request is usually a range answered with 206, whose Content-Length
    // is only the piece's.
    std::optional<std::int64_t> KnownSize() const;

    // The total of a Content-Range value, when it gives one.
    static std::optional<std::int64_t> RangeTotal(std::string_view contentRange);
};
