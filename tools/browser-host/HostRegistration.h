#pragma once

#include <string>
#include <string_view>
#include <vector>

// The per-user native messaging host manifests of Chromium, Google Chrome, Brave, Vivaldi,
// Microsoft Edge and Firefox: --register writes them for this host's path, --unregister
// removes them.
namespace HostRegistration {

struct Place {
    std::string browser;          // "Chromium", "Google Chrome", ..., "Firefox"
    std::string file;             // where the manifest goes
    std::string_view manifestTemplate;
};

// The Chromium browsers look in their folders under $XDG_CONFIG_HOME (default ~/.config),
// Firefox under ~/.mozilla.
std::vector<Place> Places(const std::string& home, const std::string& configHome);
std::vector<Place> PlacesOfThisUser();

// Each returns one line per place for the user; false when a place failed.
bool Register(const std::vector<Place>& places, const std::string& hostPath, std::vector<std::string>& lines);
bool Unregister(const std::vector<Place>& places, std::vector<std::string>& lines);

} // namespace HostRegistration
