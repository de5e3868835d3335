#pragma once

#include "monitor/DetectionRules.h"
#include "monitor/SnifferVC.h"

#include <QObject>

class frmMain;

// The video monitor of the main window: the capture control Sniffer1 feeds every packet
// text to the detection rules, whose finds go to PopDownloadWindow. The main window's
// start timer and unload switch capture; its settings rebuild the rules' lists.
class MonitorLink : public QObject {
    Q_OBJECT
public:
    explicit MonitorLink(frmMain& main, QObject* parent = nullptr);
    ~MonitorLink() override;

    SnifferVC& Sniffer1() { return sniffer_; }
    DetectionRules& rules() { return rules_; }

    void Sniffer1_OnPacket(const QByteArray& cPacket);
    void txtContentTypeReceiver_Change(const QByteArray& note);

private:
    frmMain& main_;
    SnifferVC sniffer_;
    DetectionRules rules_;
};
