#pragma once

#include <string>
#include <string_view>

// Where the hidden message window listens: a local socket named after the window's
// caption, in the user's runtime folder. The capture helper and any other source of
// packet texts connect there and write frames (MessageFrame).
namespace MessageChannel {

inline constexpr std::string_view Name = "PSnifferVC_SnifferVC_frmMessage";

// $XDG_RUNTIME_DIR when it names a folder of this user; otherwise the private folder
// /tmp/tidewatch-<uid> (mode 0700, made when missing). Empty when neither can be had,
// for instance when the /tmp folder exists but belongs to someone else.
std::string Folder();

// Folder() + "/" + Name, or empty when there is no folder.
std::string Path();

} // namespace MessageChannel
