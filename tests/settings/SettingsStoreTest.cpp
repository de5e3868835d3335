/*
 * Checks the settings store against real files in a temporary folder. Each test writes or copies
 * an INI file at the path SettingsStore derives from a fake program folder. It then reads the file
 * back through SettingsStore and compares whole AppSettings values, or single raw entries, with
 * what it expects. A shared fixture supplies the folders, a raw reader that skips SettingsStore's
 * parsing, and the defaults with the download location already expanded. Two parameterised suites
 * cover reading and writing case by case. The remaining tests pin the site list, the day counter,
 * the Download immediately flag, minimum-seconds input and download location text.
 */
#include "settings/AppSettings.h"
#include "settings/DownloadLocation.h"
#include "settings/EditRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Members are initialised in declaration order, so dir exists before program and home are taken
// from it, and path is derived from program; only the program folder is created on disk, never
// home.
struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("Tidewatch")) + QDir::separator();
    QString home = dir.filePath(QStringLiteral("home")) + QDir::separator();
    QString path = SettingsStore::filePath(program);
    cInifile ini;

    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs, so no test goes on without a
        // valid temporary folder.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(program));
        // Every read and write below goes through this one cInifile pointed at the store's file,
        // so raw() sees exactly what SettingsStore wrote.
        ini.setPath(path);
    }
    void writeFile(const QByteArray& bytes)
    {
        // Truncate makes each call replace the whole file, which lets the looping tests try one
        // case after another on the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The sentinel default tells an absent entry apart from one stored empty, which an empty
    // default could not.
    QString raw(const QString& section, const QString& key)
    {
        ini.setSection(section);
        ini.setKey(key);
        ini.setDefault(QStringLiteral("<missing>"));
        return ini.Value();
    }
    // read() expands the stored location against home, so a file without a location compares equal
    // only to defaults whose DefaultLocation is home plus Downloads/.
    AppSettings expandedDefaults() const
    {
        AppSettings d = AppSettings::defaults();
        d.DefaultLocation = home + QStringLiteral("Downloads/");
        return d;
    }
};

TEST_F(StoreFixture, ShippedFileHoldsEveryEntryWithItsDefault)
{
    // The test works on a copy, so writing through ini never changes the source file.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TW_SOURCE_DIR "src/settings/setting.ini"), path));
    using namespace SettingKeys;
    // A key missing from the shipped file would silently fall back to a default, so presence is
    // checked on the raw text before any values are compared.
    const std::pair<QString, QString> entries[] = {
        {General, EnableVideoMonitor}, {General, StartOnStartup}, {General, MinimiseToTray},
        {General, CloseToTray},        {General, UpdateInterval}, {General, RunDay},
        {General, RunDays},            {Monitor, AdFilter},       {Monitor, MinSeconds},
        {Monitor, MonitorFileTypes},   {Download, DefaultLocation}, {Download, FileExistsAction},
        {Download, DeleteOriginal},    {Download, MaxJobs},       {Download, DownloadImmediately},
        {Download, ConnectionsPerDownload},
    };
    for (const auto& [section, key] : entries)
        EXPECT_NE(raw(section, key), QStringLiteral("<missing>")) << key.toStdString();

    // Reading the shipped file must give the expanded defaults with RunDays set to 1.
    AppSettings expected = expandedDefaults();
    expected.RunDays = 1;
    EXPECT_EQ(SettingsStore::read(ini, program, home), expected);
    // On disk the location stays in its placeholder form and is not expanded.
    EXPECT_EQ(raw(Download, DefaultLocation), DownloadLocation::defaultText());
    EXPECT_TRUE(SettingsStore::readDownloadImmediately(ini));
    // The shipped file leaves the build's site list in force.
    EXPECT_EQ(raw(Monitor, Sites), QStringLiteral("<missing>"));
    // An absent Sites entry reads as an empty string.
    EXPECT_EQ(SettingsStore::readSites(ini), QString());
}

TEST_F(StoreFixture, SitesAreReadStraightAndOutliveAWriteOfTheSettings)
{
    // Section and key names match regardless of case, and the value is trimmed. Sites under
    // [General] is not found and reads as empty, the same as an entry stored empty.
    const std::pair<QByteArray, QString> cases[] = {
        {"[Monitor]\nSites=*\n", "*"},
        {"[monitor]\nsites= quillfen, tidepool \n", "quillfen, tidepool"},
        {"[Monitor]\nSites=\n", ""},
        {"[General]\nSites=*\n", ""},
    };
    for (const auto& [file, sites] : cases) {
        writeFile(file);
        EXPECT_EQ(SettingsStore::readSites(ini), sites) << file.constData();
    }
    // write() rewrites the file, so this checks that it keeps an entry AppSettings does not carry.
    writeFile("[Monitor]\nSites=*\n");
    ASSERT_EQ(SettingsStore::write(ini, expandedDefaults(), program), std::nullopt);
    EXPECT_EQ(SettingsStore::readSites(ini), QStringLiteral("*"));
}

TEST_F(StoreFixture, MissingEntriesTakeDefaults)
{
    // Sections that exist but hold no keys change nothing: each setting takes its default.
    writeFile("[General]\n[Monitor]\n");
    EXPECT_EQ(SettingsStore::read(ini, program, home), expandedDefaults());
}

// The expect lambda may write {app} and {home} into DefaultLocation, because the fixture's
// temporary folders are unknown when the table is built.
struct ReadCase {
    const char* name;
    QByteArray file;
    std::function<void(AppSettings&)> expect; // applied to the defaults
};

class StoreRead : public StoreFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(StoreRead, TakesValueOrDefault)
{
    writeFile(GetParam().file);
    AppSettings expected = expandedDefaults();
    // Cases that expect no change pass an empty lambda, so a rejected value must leave the default
    // in place.
    GetParam().expect(expected);
    AppSettings actual = SettingsStore::read(ini, program, home);
    // Placeholders expand against the fixture's own folders.
    expected.DefaultLocation.replace(QStringLiteral("{app}"), program).replace(QStringLiteral("{home}"), home);
    EXPECT_EQ(actual, expected) << "location " << actual.DefaultLocation.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreRead,
    ::testing::Values(
        ReadCase{"flags_and_lists", "[General]\nEnable video monitor engine=0\nClose to system tray=1\n"
                 "Check for update automatically=1\n[Download]\nIf the file already exists=1\n",
                 [](AppSettings& s) { s.EnableVideoMonitor = false; s.CloseToTray = true;
                                      // List entries are stored as indexes: 1 here reads as
                                      // OneWeek, while 9 and -1 in a later case are out of range
                                      // and keep the defaults.
                                      s.UpdateInterval = AppSettings::OneWeek; s.FileExistsAction = 1; }},
        ReadCase{"flag_not_a_number", "[General]\nEnable video monitor engine=yes\nMinimise to system tray=2\n",
                 [](AppSettings&) {}},
        ReadCase{"list_index_out_of_range", "[General]\nCheck for update automatically=9\n"
                 "[Download]\nIf the file already exists=-1\n", [](AppSettings&) {}},
        ReadCase{"max_jobs_in_range", "[Download]\nMax simultaneous jobs= 20 \n",
                 [](AppSettings& s) { s.MaxJobs = 20; }},
        ReadCase{"max_jobs_not_a_number", "[Download]\nMax simultaneous jobs=abc\n", [](AppSettings&) {}},
        ReadCase{"max_jobs_zero", "[Download]\nMax simultaneous jobs=0\n", [](AppSettings&) {}},
        ReadCase{"stall_seconds", "[Download]\nStall seconds=5\n", [](AppSettings& s) { s.StallSeconds = 5; }},
        ReadCase{"stall_seconds_zero", "[Download]\nStall seconds=0\n", [](AppSettings&) {}},
        ReadCase{"connections_in_range", "[Download]\nConnections per download=16\n",
                 [](AppSettings& s) { s.ConnectionsPerDownload = 16; }},
        ReadCase{"connections_one", "[Download]\nConnections per download=1\n",
                 [](AppSettings& s) { s.ConnectionsPerDownload = 1; }},
        ReadCase{"connections_too_many", "[Download]\nConnections per download=17\n", [](AppSettings&) {}},
        ReadCase{"keep_job_list", "[Download]\nKeep the job list between runs=1\n",
                 [](AppSettings& s) { s.KeepJobList = true; }},
        ReadCase{"remote_engine", "[Remote]\nAddress= http://nas.local:6800/jsonrpc \nUse by default=1\n",
                 [](AppSettings& s) { s.RemoteAddress = QStringLiteral("http://nas.local:6800/jsonrpc"); s.RemoteByDefault = true; }},
        ReadCase{"seconds_bounds", "[Monitor]\nFileSize=200\n", [](AppSettings& s) { s.MinSeconds = 200; }},
        ReadCase{"seconds_too_many", "[Monitor]\nFileSize=201\n", [](AppSettings&) {}},
        ReadCase{"seconds_not_a_number", "[Monitor]\nFileSize=abc\n", [](AppSettings&) {}},
        ReadCase{"file_types_as_stored", "[Monitor]\nMonitor file types=.flv;\n",
                 [](AppSettings& s) { s.MonitorFileTypes = QStringLiteral(".flv;"); }},
        ReadCase{"location_app_placeholder", "[Download]\nDefault location=<app>/clips/\n",
                 [](AppSettings& s) { s.DefaultLocation = QStringLiteral("{app}clips/"); }},
        ReadCase{"location_app_backslash_form", "[Download]\nDefault location=<app>\\clips\\a\\\n",
                 [](AppSettings& s) { s.DefaultLocation = QStringLiteral("{app}clips/a/"); }},
        ReadCase{"location_home_backslash_form", "[Download]\nDefault location=<HomeDrive>\\Downloads\\\n",
                 [](AppSettings& s) { s.DefaultLocation = QStringLiteral("{home}Downloads/"); }},
        ReadCase{"location_plain_path", "[Download]\nDefault location=/data/videos/\n",
                 [](AppSettings& s) { s.DefaultLocation = QStringLiteral("/data/videos/"); }},
        ReadCase{"garbage_crlf_and_bom", "\xEF\xBB\xBFjunk\r\n[download]\r\n???\r\nMAX SIMULTANEOUS JOBS=4\r\n",
                 [](AppSettings& s) { s.MaxJobs = 4; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Both lambdas receive the fixture folders, so a case can build paths inside them and the stored
// text it expects.
struct WriteCase {
    const char* name;
    std::function<void(AppSettings&, const QString& program, const QString& home)> change;
    QString section;
    QString key;
    std::function<QString(const QString& program, const QString& home)> stored;
};

class StoreWrite : public StoreFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(StoreWrite, StoresFormAndReadsBack)
{
    const WriteCase& c = GetParam();
    AppSettings s = expandedDefaults();
    c.change(s, program, home);
    ASSERT_EQ(SettingsStore::write(ini, s, program), std::nullopt);
    // The stored form is checked first, and then a full read-back must restore every field, so a
    // form that reads back differently fails even when its raw text matches.
    EXPECT_EQ(raw(c.section, c.key), c.stored(program, home));
    EXPECT_EQ(SettingsStore::read(ini, program, home), s);
}

// Only a location inside the program folder, matched with the same case, is written as <app>/
// followed by the rest. A location in home is written as the plain path, although reading accepts
// <HomeDrive>. A set flag is written as 1 and a list choice as its index, so ThreeMonths is
// written as 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreWrite,
    ::testing::Values(
        WriteCase{"max_jobs_as_number", [](AppSettings& s, auto&, auto&) { s.MaxJobs = 5; },
                  SettingKeys::Download, SettingKeys::MaxJobs, [](auto&, auto&) { return QStringLiteral("5"); }},
        WriteCase{"location_inside_program_folder",
                  [](AppSettings& s, const QString& p, auto&) { s.DefaultLocation = p + QStringLiteral("clips/x/"); },
                  SettingKeys::Download, SettingKeys::DefaultLocation,
                  [](auto&, auto&) { return QStringLiteral("<app>/clips/x/"); }},
        WriteCase{"location_is_program_folder",
                  [](AppSettings& s, const QString& p, auto&) { s.DefaultLocation = p; },
                  SettingKeys::Download, SettingKeys::DefaultLocation,
                  [](auto&, auto&) { return QStringLiteral("<app>/"); }},
        WriteCase{"location_in_home_written_plain",
                  [](AppSettings& s, auto&, const QString& h) { s.DefaultLocation = h + QStringLiteral("Videos/"); },
                  SettingKeys::Download, SettingKeys::DefaultLocation,
                  [](auto&, const QString& h) { return h + QStringLiteral("Videos/"); }},
        WriteCase{"location_program_folder_other_case_written_plain",
                  [](AppSettings& s, const QString& p, auto&) { s.DefaultLocation = p.toUpper() + QStringLiteral("x/"); },
                  SettingKeys::Download, SettingKeys::DefaultLocation,
                  [](const QString& p, auto&) { return p.toUpper() + QStringLiteral("x/"); }},
        WriteCase{"flag_as_digit", [](AppSettings& s, auto&, auto&) { s.StartOnStartup = true; },
                  SettingKeys::General, SettingKeys::StartOnStartup, [](auto&, auto&) { return QStringLiteral("1"); }},
        WriteCase{"list_as_index", [](AppSettings& s, auto&, auto&) { s.UpdateInterval = AppSettings::ThreeMonths; },
                  SettingKeys::General, SettingKeys::UpdateInterval, [](auto&, auto&) { return QStringLiteral("4"); }},
        WriteCase{"remote_address", [](AppSettings& s, auto&, auto&) { s.RemoteAddress = QStringLiteral("ws://nas:6800/jsonrpc"); },
                  SettingKeys::Remote, SettingKeys::RemoteAddress,
                  [](auto&, auto&) { return QStringLiteral("ws://nas:6800/jsonrpc"); }},
        WriteCase{"remote_by_default_as_digit", [](AppSettings& s, auto&, auto&) { s.RemoteByDefault = true; },
                  SettingKeys::Remote, SettingKeys::RemoteByDefault, [](auto&, auto&) { return QStringLiteral("1"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// AllowedProcess is one less than MaxJobs: 5 gives 4, the first job not counted.
TEST_F(StoreFixture, MaxJobsFiveAllowsFourBesideTheFirst)
{
    AppSettings s = expandedDefaults();
    s.MaxJobs = 5;
    ASSERT_EQ(SettingsStore::write(ini, s, program), std::nullopt);
    EXPECT_EQ(SettingsStore::read(ini, program, home).AllowedProcess(), 4);
}

TEST_F(StoreFixture, WriteLeavesDayCounterAndUnknownEntriesAlone)
{
    // write() must leave RunDay and RunDays as they were, keep a key it does not know, and not
    // touch Download immediately, which has its own read and write functions.
    writeFile("[General]\nRunDay=01-02-2026\nRunDays=9\nmine=1\n[Download]\nDownload immediately=0\n");
    ASSERT_EQ(SettingsStore::write(ini, expandedDefaults(), program), std::nullopt);
    EXPECT_EQ(raw(SettingKeys::General, SettingKeys::RunDay), QStringLiteral("01-02-2026"));
    EXPECT_EQ(raw(SettingKeys::General, SettingKeys::RunDays), QStringLiteral("9"));
    EXPECT_EQ(raw(SettingKeys::General, QStringLiteral("mine")), QStringLiteral("1"));
    EXPECT_FALSE(SettingsStore::readDownloadImmediately(ini));
}

TEST_F(StoreFixture, WriteIntoVanishedFolderReportsWhy)
{
    // Removing the program folder makes the write fail, and the returned message must contain the
    // file's path.
    ASSERT_TRUE(QDir(program).removeRecursively());
    const auto failure = SettingsStore::write(ini, expandedDefaults(), program);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(path)) << failure->toStdString();
}

TEST_F(StoreFixture, DownloadImmediatelyCountsOnUnlessOff)
{
    // Only 0 turns the flag off: no file, 1, or an unparsable value all read as on.
    const std::pair<QByteArray, bool> cases[] = {
        {"", true},
        {"[Download]\nDownload immediately=0\n", false},
        {"[Download]\nDownload immediately=1\n", true},
        {"[Download]\nDownload immediately=maybe\n", true},
    };
    for (const auto& [file, on] : cases) {
        writeFile(file);
        EXPECT_EQ(SettingsStore::readDownloadImmediately(ini), on) << file.constData();
    }
    // writeDownloadImmediately reports success as a bool, unlike write(), which returns an
    // optional message.
    ASSERT_TRUE(SettingsStore::writeDownloadImmediately(ini, false));
    EXPECT_FALSE(SettingsStore::readDownloadImmediately(ini));
}

TEST(EditRules, MinSecondsAcceptsOneToTwoHundred)
{
    // Accepted texts have a value from 1 to 200, as the cases show: a leading space is allowed,
    // 12abc passes as 12 and 199.9 passes, while 0.5, 200.5, empty, negative and non-numeric text
    // fail.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"0", false}, {"1", true}, {"200", true}, {"201", false}, {"abc", false},
        {"-5", false}, {" 7", true}, {"12abc", true}, {"0.5", false}, {"199.9", true}, {"200.5", false},
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(EditRules::acceptsMinSeconds(QString::fromLatin1(text)), accepted) << '"' << text << '"';
}

TEST(DownloadLocation, ExpandsPlaceholdersOfEitherSeparator)
{
    const QString app = QStringLiteral("/opt/tw/");
    const QString home = QStringLiteral("/home/u/");
    const std::pair<const char*, const char*> cases[] = {
        {"<app>/x/", "/opt/tw/x/"},
        {"<app>\\x\\", "/opt/tw/x/"},
        {"<HomeDrive>/Downloads/", "/home/u/Downloads/"},
        {"<HomeDrive>\\Downloads\\", "/home/u/Downloads/"},
        {"/plain/path\\with backslash/", "/plain/path\\with backslash/"},
        {"<app>", "<app>"},
    };
    for (const auto& [text, expanded] : cases)
        EXPECT_EQ(DownloadLocation::expand(QString::fromLatin1(text), app, home), QString::fromLatin1(expanded))
            << text;
}

TEST(DownloadLocation, FolderTextCleansAndEndsInSeparator)
{
    // Each of * ? < > and | becomes an underscore, and a trailing separator is added only when it
    // is missing.
    EXPECT_EQ(DownloadLocation::folderText(QStringLiteral("/data/a*b?c<d>e|f")), QStringLiteral("/data/a_b_c_d_e_f/"));
    EXPECT_EQ(DownloadLocation::folderText(QStringLiteral("/data/x/")), QStringLiteral("/data/x/"));
    // A lone character above the ASCII range is replaced as well, giving _/.
    EXPECT_EQ(DownloadLocation::folderText(QString(QChar(0xFF1A))), QStringLiteral("_/"));
}

TEST(DownloadLocation, HomeDriveIsHomeWithSeparator)
{
    // HOME is saved and set back, so later tests see the real value again.
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(DownloadLocation::homeDrive(), QStringLiteral("/home/someone/"));
    qputenv("HOME", saved);
}

} // namespace
