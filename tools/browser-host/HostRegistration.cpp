#include "HostRegistration.h"

#include "ManifestTemplates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdlib>

namespace HostRegistration {

std::vector<Place> Places(const std::string& home, const std::string& configHome)
{
    const std::string config = configHome.empty() ? home + "/.config" : configHome;
    const std::string file = std::string(ManifestTemplates::HostName) + ".json";
    return {
        {"Chromium", config + "/chromium/NativeMessagingHosts/" + file, ManifestTemplates::Chromium},
        {"Google Chrome", config + "/google-chrome/NativeMessagingHosts/" + file, ManifestTemplates::Chromium},
        {"Brave", config + "/BraveSoftware/Brave-Browser/NativeMessagingHosts/" + file, ManifestTemplates::Chromium},
        {"Vivaldi", config + "/vivaldi/NativeMessagingHosts/" + file, ManifestTemplates::Chromium},
        {"Microsoft Edge", config + "/microsoft-edge/NativeMessagingHosts/" + file, ManifestTemplates::Chromium},
        {"Firefox", home + "/.mozilla/native-messaging-hosts/" + file, ManifestTemplates::Firefox},
    };
}

std::vector<Place> PlacesOfThisUser()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is to be ignored.
    const std::string configHome = config && config[0] == '/' ? config : "";
    return Places(QDir::homePath().toStdString(), configHome);
}

bool Register(const std::vector<Place>& places, const std::string& hostPath, std::vector<std::string>& lines)
{
    bool allWritten = true;
    for (const Place& place : places) {
        const QString file = QString::fromStdString(place.file);
        const std::string manifest = ManifestTemplates::Fill(place.manifestTemplate, hostPath);
        QSaveFile out(file);
        const bool written = QDir().mkpath(QFileInfo(file).path()) && out.open(QIODevice::WriteOnly)
            && out.write(manifest.data(), qint64(manifest.size())) == qint64(manifest.size()) && out.commit();
        lines.push_back(place.browser + (written ? ": registered in " : ": could not write ") + place.file);
        allWritten = allWritten && written;
    }
    return allWritten;
}

bool Unregister(const std::vector<Place>& places, std::vector<std::string>& lines)
{
    bool allRemoved = true;
    for (const Place& place : places) {
        const QString file = QString::fromStdString(place.file);
        if (!QFileInfo::exists(file)) {
            lines.push_back(place.browser + ": not registered");
        } else if (QFile::remove(file)) {
            lines.push_back(place.browser + ": removed " + place.file);
        } else {
            lines.push_back(place.browser + ": could not remove " + place.file);
            allRemoved = false;
        }
    }
    return allRemoved;
}

} // namespace HostRegistration
