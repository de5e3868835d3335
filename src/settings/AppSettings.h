#pragma once

#include "settings/cInifile.h"

#include <QString>

#include <optional>

// The user's settings as the rest of the program reads them. The options window holds the
// live values; this record is a snapshot of them, or of "setting.ini".
struct AppSettings {
    enum UpdateIntervalIndex { Never = 0, OneWeek, TwoWeeks, OneMonth, ThreeMonths };
    enum FileExistsIndex { Rename = 0, Overwrite };

    // General
    bool EnableVideoMonitor = true;
    bool StartOnStartup = false;
    bool MinimiseToTray = false;
    bool CloseToTray = false;
    int UpdateInterval = OneMonth;
    QString RunDay;
    qint32 RunDays = 0;
    // Monitor
    bool AdFilter = true;
    int MinSeconds = 8;
    QString MonitorFileTypes = defaultMonitorFileTypes();
    // Download; DefaultLocation is held with its placeholders expanded.
    QString DefaultLocation;
    int FileExistsAction = Rename;
    bool DeleteOriginal = false;
    int MaxJobs = 3;
    // Connections at once for one file whose server answers ranges (1 to 16).
    int ConnectionsPerDownload = 8;
    // Seconds without data after which a transfer counts as broken and is tried again.
    // Kept in the file only; no control shows it.
    int StallSeconds = 60;
    // The job list is written to the user's state folder and read again at the next start.
    bool KeepJobList = false;
    // A finished job tells the desktop (a notice from the tray icon).
    bool NotifyFinished = true;
    // Remote: the JSON-RPC address of an aria2 engine (empty: none) and whether file
    // downloads go there by default. Its token is kept apart (remote-token).
    QString RemoteAddress;
    bool RemoteByDefault = false;

    // Jobs that may run beside the first one: the scheduler's AllowedProcess.
    int AllowedProcess() const { return MaxJobs - 1; }

    static QString defaultMonitorFileTypes();
    // The defaults, with DefaultLocation in its stored form ("<HomeDrive>" + separator ...).
    static AppSettings defaults();

    bool operator==(const AppSettings&) const = default;
};

// Section and key names of "setting.ini".
namespace SettingKeys {
inline const QString General = QStringLiteral("General");
inline const QString Monitor = QStringLiteral("Monitor");
inline const QString Download = QStringLiteral("Download");
inline const QString Remote = QStringLiteral("Remote");

inline const QString EnableVideoMonitor = QStringLiteral("Enable video monitor engine");
inline const QString StartOnStartup = QStringLiteral("Start on system statup");
inline const QString MinimiseToTray = QStringLiteral("Minimise to system tray");
inline const QString CloseToTray = QStringLiteral("Close to system tray");
inline const QString UpdateInterval = QStringLiteral("Check for update automatically");
inline const QString RunDay = QStringLiteral("RunDay");
inline const QString RunDays = QStringLiteral("RunDays");
inline const QString AdFilter = QStringLiteral("Enable Advertising Filter");
inline const QString MinSeconds = QStringLiteral("FileSize");
inline const QString MonitorFileTypes = QStringLiteral("Monitor file types");
inline const QString DefaultLocation = QStringLiteral("Default location");
inline const QString FileExistsAction = QStringLiteral("If the file already exists");
inline const QString DeleteOriginal = QStringLiteral("Delete the original file after conversion");
inline const QString MaxJobs = QStringLiteral("Max simultaneous jobs");
inline const QString ConnectionsPerDownload = QStringLiteral("Connections per download");
inline const QString DownloadImmediately = QStringLiteral("Download immediately");
inline const QString StallSeconds = QStringLiteral("Stall seconds");
inline const QString KeepJobList = QStringLiteral("Keep the job list between runs");
inline const QString NotifyFinished = QStringLiteral("Tell the desktop when a job finishes");
inline const QString Sites = QStringLiteral("Sites");
inline const QString RemoteAddress = QStringLiteral("Address");
inline const QString RemoteByDefault = QStringLiteral("Use by default");
} // namespace SettingKeys

namespace SettingsStore {

// "setting.ini" in the given program folder (which ends in a separator).
QString filePath(const QString& programFolder);

// Reads every entry but the day counter's. A missing entry, a number that is not one or is
// out of its range takes the default; DefaultLocation comes back expanded.
AppSettings read(cInifile& ini, const QString& programFolder, const QString& homeFolder);

// Writes every entry but RunDay, RunDays and DownloadImmediately, in file order, with
// DefaultLocation in its stored form. Stops at the first failing write and returns why;
// the entries written before it stay written.
std::optional<QString> write(cInifile& ini, const AppSettings& settings, const QString& programFolder);

// "Download immediately", read and written straight in the file; missing or not a number
// counts as on.
bool readDownloadImmediately(cInifile& ini);
bool writeDownloadImmediately(cInifile& ini, bool on);

// "Sites" of section "Monitor", read straight in the file: comma-separated site words,
// "*" for every site. When present it replaces the build's site list for both the capture
// and the browser path; empty when missing or blank (the build's list holds). The options
// window shows it on its Monitor page and writes it on Apply; write() leaves it as it is.
QString readSites(cInifile& ini);

// Reads one entry, Default empty.
QString readEntry(cInifile& ini, const QString& section, const QString& key);
// Writes one entry; true when it reached the file.
bool writeEntry(cInifile& ini, const QString& section, const QString& key, const QString& value);

} // namespace SettingsStore
