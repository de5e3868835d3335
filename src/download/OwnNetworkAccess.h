#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

// The network access of the program's own requests: probes, transfers, playlists, keys and
// segments. The capture sees the program's own traffic as well as the browser's; an
// address the program itself asked for a moment ago is its own request, never the
// browser's, and is not offered again.
class OwnNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT

public:
    // Long enough for the capture's text of a request to reach the program, short enough
    // that the browser asking for the same address later is offered as before.
    static constexpr std::uint32_t KeepMilliseconds = 10 * 1000;

    explicit OwnNetworkAccess(QObject* parent = nullptr);

    // A request made outside this class (a tool started by the program) to `url`.
    static void Note(const QUrl& url);
    // True when the program itself asked for `url` within KeepMilliseconds.
    static bool AskedLately(const QUrl& url);

    // The clock of the notes; tests set their own, nullptr gives the steady clock back.
    static void SetClock(std::function<std::uint32_t()> clock);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};
