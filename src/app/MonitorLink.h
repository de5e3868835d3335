#pragma once

#include "monitor/BrowserRecordRules.h"
#include "monitor/DetectionRules.h"
#include "monitor/SizeFilter.h"
#include "monitor/SnifferVC.h"

#include <QObject>

class frmMain;

// The video monitor of the main window: the capture control Sniffer1 feeds every packet
// text to the detection rules, whose finds go to PopDownloadWindow, and every browser
// record to the same rules in the record's vocabulary. The main window's start timer and
// unload switch capture; its settings rebuild the rules' lists and site words.
class MonitorLink : public QObject {
    Q_OBJECT
public:
    explicit MonitorLink(frmMain& main, QObject* parent = nullptr);
    ~MonitorLink() override;

    SnifferVC& Sniffer1() { return sniffer_; }
    DetectionRules& rules() { return rules_; }

    void Sniffer1_OnPacket(const QByteArray& cPacket);
    void txtContentTypeReceiver_Change(const QByteArray& note);
    // A record the browser sent; a record that is not one of the schema is dropped.
    void BrowserRecord_Received(const QByteArray& json);
    // An address another tool named for the user (`tidewatch URL`): offered as the user's
    // own pick, whatever the engine switch, the filters and the last address say.
    void OfferNamedItem(const BrowserRecord& record);

signals:
    // A playlist or manifest the packet texts revealed, to be read for its offer.
    void streamFound(const QString& url);
    // An item a browser record brought that passed the rules.
    void browserItemFound(const BrowserOffer& offer);

private:
    // "Sites" of the settings when present, else the build's site list.
    void applySites();

    frmMain& main_;
    SnifferVC sniffer_;
    DetectionRules rules_;
    SizeFilter recordSizes_;
    BrowserRecordRules recordRules_{rules_, recordSizes_};
};
