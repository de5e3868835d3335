#pragma once

#include <string>
#include <string_view>
#include <vector>

// The native messaging host manifests, built in from browser/native-host/*.json.in (the
// same templates the install rules use), and what follows from them: who may call the
// host, and the manifest for a given host path.
namespace ManifestTemplates {

inline constexpr std::string_view HostName = "tidewatch_relay";
inline constexpr std::string_view PathPlaceholder = "@HOST_PATH@";

extern const std::string_view Chromium;
extern const std::string_view Firefox;

// The template with the placeholder replaced by the path, written as a JSON string.
std::string Fill(std::string_view manifestTemplate, std::string_view hostPath);

// "allowed_origins" of the Chromium template and "allowed_extensions" of the Firefox one.
std::vector<std::string> AllowedCallers();

} // namespace ManifestTemplates
