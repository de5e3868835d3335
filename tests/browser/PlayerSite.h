#pragma once

#include "support/NginxHttpsServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A site whose pages play streams with the web's own players (hls.js, dash.js from the
// npm registry), on a local nginx over HTTPS. The media are made by ffmpeg (and the
// on-demand DASH by the packager) when the site starts: Seconds long, a test picture and a
// tone. Every case has a page of its own; /run.html and each case page follow /cue.json,
// which the test writes (cue()), so one browser session plays the cases in sequence. A page
// asks for /played/<case> once its player has buffered the whole stream.
class PlayerSite {
public:
    static constexpr double Seconds = 4;
    static constexpr const char* Cookie = "tw_player=harbour7";

    struct Case {
        QString name;    // "hls-ts", ...
        QString stream;  // the address path of the master or manifest
        bool subtitles;  // the stream has a subtitle rendition
    };
    static const QList<Case>& cases();

    // `modules`: the folder the npm packages are installed in (node_modules).
    explicit PlayerSite(QString modules);

    // Makes the media and pages and starts nginx; false with problem() otherwise.
    bool start();

    QString runUrl() const { return https.url(QStringLiteral("/run.html")); }
    QString streamUrl(const Case& c) const { return https.url(c.stream); }
    QString caFile() const { return https.caFile(); }
    // Sends the browser's pages to the case's page.
    bool cue(const Case& c);
    // Whether the case's page said its player has buffered the whole stream.
    bool played(const Case& c) const;
    QString problem() const { return m_problem; }

    NginxHttpsServer https;

private:
    bool ffmpeg(const QString& folder, const QStringList& arguments);
    bool write(const QString& path, const QByteArray& bytes);
    bool makeMedia();
    bool makePages();

    QString m_modules;
    QTemporaryDir m_dir;
    QString m_problem;
};
