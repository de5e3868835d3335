#pragma once

#include <QProcess>
#include <QString>

// One nginx run by a test: the configuration text is written to "<folder>/nginx.conf",
// nginx runs in the foreground with that folder as prefix and "<folder>/error.log", and
// start() returns once 127.0.0.1:<port> answers. nginx stops when the object goes.
class NginxProcess {
public:
    NginxProcess() = default;
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    bool start(const QString& folder, const QString& configuration, quint16 port);
    void stop();
    // Why start() failed, with the end of nginx's error log.
    QString problem() const { return m_problem; }

    static bool answers(quint16 port);

private:
    QProcess m_nginx;
    QString m_problem;
};
