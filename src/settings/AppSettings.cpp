/*
 * Reads and writes the AppSettings record against setting.ini through cInifile, one section at a
 * time. Reading goes through Reader, which points cInifile at a section and key before taking the
 * value. Numbers and flags are range-checked, so a missing or bad text falls back to the matching
 * field of the default record. Writing walks a fixed table of section, key and text in file order
 * and stops at the first failed write. Separate helpers read or write the Sites and "Download
 * immediately" entries outside the record.
 */
#include "settings/AppSettings.h"

#include "settings/DownloadLocation.h"
#include "settings/EditRules.h"

#include <QStringList>

#include <limits>

namespace {

// Whole number within [low, high], or the fallback.
int numberIn(const QString& text, int low, int high, int fallback)
{
    // For example, with range [1, 20], " 5 " gives 5, while "21" or "abc" gives the fallback.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

bool flagOf(const QString& text, bool fallback)
{
    // Only "0" or "1" count as a flag; "2", "yes" or an empty text take the fallback.
    return numberIn(text, 0, 1, fallback ? 1 : 0) == 1;
}

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

struct Reader {
    cInifile& ini;
    QString section;

    // Section, key and default are all set on each read, so nothing from a previous read's
    // position or default is reused.
    QString text(const QString& key, const QString& fallback)
    {
        ini.setSection(section);
        ini.setKey(key);
        ini.setDefault(fallback);
        return ini.Value();
    }
    // The default handed to the file layer is empty, so any fallback for flags and numbers comes
    // from numberIn.
    bool flag(const QString& key, bool fallback) { return flagOf(text(key, {}), fallback); }
    int number(const QString& key, int low, int high, int fallback)
    {
        return numberIn(text(key, {}), low, high, fallback);
    }
};

} // namespace

QString AppSettings::defaultMonitorFileTypes()
{
    return QStringLiteral(".flv;.f4v;.iflv;.h264;.on2;.fid;.fll;.flh;.wmv;.asf;.3gp;.3g2;.mp4;"
                          ".m4v;.rm;.rmvb;.mov;.avi;.mpg;.mpeg;.mp3;.wma;.mp3;.wav;");
}

AppSettings AppSettings::defaults()
{
    AppSettings s;
    // Here DefaultLocation holds its placeholder form; read() expands it.
    s.DefaultLocation = DownloadLocation::defaultText();
    return s;
}

namespace SettingsStore {

QString filePath(const QString& programFolder)
{
    return programFolder + QStringLiteral("setting.ini");
}

QString readEntry(cInifile& ini, const QString& section, const QString& key)
{
    return Reader{ini, section}.text(key, {});
}

bool writeEntry(cInifile& ini, const QString& section, const QString& key, const QString& value)
{
    ini.setSection(section);
    ini.setKey(key);
    ini.setValue(value);
    return ini.Success();
}

AppSettings read(cInifile& ini, const QString& programFolder, const QString& homeFolder)
{
    using namespace SettingKeys;
    // `d` supplies the fallback for every entry that is missing or out of range.
    const AppSettings d = AppSettings::defaults();
    AppSettings s;

    Reader general{ini, General};
    s.EnableVideoMonitor = general.flag(EnableVideoMonitor, d.EnableVideoMonitor);
    s.StartOnStartup = general.flag(StartOnStartup, d.StartOnStartup);
    s.MinimiseToTray = general.flag(MinimiseToTray, d.MinimiseToTray);
    s.CloseToTray = general.flag(CloseToTray, d.CloseToTray);
    // The range is the UpdateIntervalIndex values, 0 (Never) to 4 (ThreeMonths).
    s.UpdateInterval = general.number(UpdateInterval, AppSettings::Never, AppSettings::ThreeMonths,
                                      d.UpdateInterval);
    // RunDay and RunDays are read here but never written by write(); DayCounter keeps them.
    s.RunDay = general.text(RunDay, {});
    s.RunDays = general.number(RunDays, 0, std::numeric_limits<qint32>::max(), 0);

    Reader monitor{ini, Monitor};
    s.AdFilter = monitor.flag(AdFilter, d.AdFilter);
    const QString seconds = monitor.text(MinSeconds, {});
    // For example, "12.7s" reads leniently as 12.7, which lies within 1 to 200 and is truncated to
    // 12. "0" or "300" gives the default, 8.
    s.MinSeconds = EditRules::acceptsMinSeconds(seconds) ? int(EditRules::lenientNumber(seconds))
                                                         : d.MinSeconds;
    s.MonitorFileTypes = monitor.text(MonitorFileTypes, d.MonitorFileTypes);

    Reader download{ini, Download};
    // For example, "<app>/video/" with program folder "/opt/x/" becomes "/opt/x/video/".
    s.DefaultLocation = DownloadLocation::expand(download.text(DefaultLocation, d.DefaultLocation),
                                                 programFolder, homeFolder);
    s.FileExistsAction = download.number(FileExistsAction, AppSettings::Rename, AppSettings::Overwrite,
                                         d.FileExistsAction);
    s.DeleteOriginal = download.flag(DeleteOriginal, d.DeleteOriginal);
    s.MaxJobs = download.number(MaxJobs, 1, 20, d.MaxJobs);
    s.ConnectionsPerDownload = download.number(ConnectionsPerDownload, 1, 16, d.ConnectionsPerDownload);
    s.StallSeconds = download.number(StallSeconds, 1, 3600, d.StallSeconds);
    s.KeepJobList = download.flag(KeepJobList, d.KeepJobList);
    s.NotifyFinished = download.flag(NotifyFinished, d.NotifyFinished);

    Reader remote{ini, Remote};
    s.RemoteAddress = remote.text(RemoteAddress, d.RemoteAddress).trimmed();
    s.RemoteByDefault = remote.flag(RemoteByDefault, d.RemoteByDefault);
    return s;
}

std::optional<QString> write(cInifile& ini, const AppSettings& s, const QString& programFolder)
{
    using namespace SettingKeys;
    // The entries refer to the SettingKeys globals, and every value text is built before the first
    // write. storedForm turns a folder under the program folder back into "<app>" form.
    const struct {
        const QString& section;
        const QString& key;
        QString value;
    } entries[] = {
        {General, EnableVideoMonitor, flagText(s.EnableVideoMonitor)},
        {General, StartOnStartup, flagText(s.StartOnStartup)},
        {General, MinimiseToTray, flagText(s.MinimiseToTray)},
        {General, CloseToTray, flagText(s.CloseToTray)},
        {General, UpdateInterval, QString::number(s.UpdateInterval)},
        {Monitor, AdFilter, flagText(s.AdFilter)},
        {Monitor, MinSeconds, QString::number(s.MinSeconds)},
        {Monitor, MonitorFileTypes, s.MonitorFileTypes},
        {Download, DefaultLocation, DownloadLocation::storedForm(s.DefaultLocation, programFolder)},
        {Download, FileExistsAction, QString::number(s.FileExistsAction)},
        {Download, DeleteOriginal, flagText(s.DeleteOriginal)},
        {Download, MaxJobs, QString::number(s.MaxJobs)},
        {Download, ConnectionsPerDownload, QString::number(s.ConnectionsPerDownload)},
        {Download, StallSeconds, QString::number(s.StallSeconds)},
        {Download, KeepJobList, flagText(s.KeepJobList)},
        {Download, NotifyFinished, flagText(s.NotifyFinished)},
        {Remote, RemoteAddress, s.RemoteAddress},
        {Remote, RemoteByDefault, flagText(s.RemoteByDefault)},
    };
    for (const auto& e : entries) {
        // Entries written before a failure are not undone.
        if (!writeEntry(ini, e.section, e.key, e.value))
            return ini.LastError();
    }
    return std::nullopt;
}

QString readSites(cInifile& ini)
{
    return readEntry(ini, SettingKeys::Monitor, SettingKeys::Sites).trimmed();
}

bool readDownloadImmediately(cInifile& ini)
{
    // A missing or non-flag entry counts as on.
    return flagOf(readEntry(ini, SettingKeys::Download, SettingKeys::DownloadImmediately), true);
}

bool writeDownloadImmediately(cInifile& ini, bool on)
{
    return writeEntry(ini, SettingKeys::Download, SettingKeys::DownloadImmediately, flagText(on));
}

} // namespace SettingsStore
