#pragma once

#include <string>

// Whether this process may capture live traffic, and what to tell someone who may not.
// Installed, the capture helper belongs to the group "tidewatch" with mode 0750 and holds
// CAP_NET_RAW and CAP_NET_ADMIN; only root and the group's members can run it.
namespace CaptureRights {

inline constexpr const char* Group = "tidewatch";

// Both capabilities are in the effective set (root's included: a container may lack them).
bool Held();

// The plain message for a helper at helperPath that started without them.
std::string Missing(const std::string& helperPath);

} // namespace CaptureRights
