#pragma once

#include <QString>

// How long a fetch may take before it counts as failed.
constexpr int DownloadFileTimeoutMs = 30000;

// The last "/"-separated segment of an address ("version.ini" of ".../tdwdata/version.ini").
QString LastUrlSegment(const QString& url);

// Fetches Url into LocalFilename, always from the network, and waits for the end while the
// event loop runs. An empty LocalFilename means the settings folder (beside "setting.ini")
// followed by the last segment of Url. Returns the local path, or an empty text when the fetch failed; then
// *error (when given) says why.
QString DownloadFile(const QString& Url, const QString& LocalFilename, QString* error = nullptr,
                     int timeoutMs = DownloadFileTimeoutMs);
