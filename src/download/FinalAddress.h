#pragma once

#include "jobs/JobHeaders.h"

#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

class QNetworkReply;

// Where a file's address leads, found here under the program's request rules before the
// address goes to a program that would follow redirects itself (and send the page's Cookie
// along to any host). Each step is a GET let go once its headers are in; the chain is
// followed as a transfer follows it (http and https only, never https to http, at most
// NetworkRequests::MaxRedirects). Ends with exactly one of found() or failed().
class FinalAddress : public QObject {
    Q_OBJECT
public:
    FinalAddress(QUrl url, JobHeaders headers, QObject* parent = nullptr);
    ~FinalAddress() override;

    void start();

signals:
    // The address that answered with something other than a redirect (the file or an error
    // the receiver of the address will meet and report itself).
    void found(const QUrl& address);
    void failed(const QString& reason);

private:
    void ask(const QNetworkRequest& request);
    void headersIn();
    void ended();

    QUrl url_;
    JobHeaders headers_;
    QNetworkReply* reply_ = nullptr;
    bool done_ = false;
};
