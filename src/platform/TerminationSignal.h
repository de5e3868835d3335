#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM as a Qt signal on the thread that made the instance: the system's handler only
// writes a byte into a pipe, and the event loop reads it. While an instance lives, SIGTERM
// no longer ends the process by itself, so that the program can end in order. One
// instance at a time; the destructor gives SIGTERM its previous handling back.
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void terminationRequested();

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
