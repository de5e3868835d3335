#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Where the hidden message window listens: a local socket named after the window's
// caption, in a folder of the user's own. The capture helper and any other source of
// packet texts connect there and write frames (MessageFrame). Every peer finds the folder
// by the same rule from the same environment, so they all meet there.
namespace MessageChannel {

inline constexpr std::string_view Name = "PSnifferVC_SnifferVC_frmMessage";
// The longest socket path the system takes (a Unix socket address without its NUL).
inline constexpr std::size_t MaxPathBytes = 107;

// The places tried, in order.
struct Places {
    // $XDG_RUNTIME_DIR: used as it is when it is a folder of this user.
    std::optional<std::string> runtime;
    // /tmp/tidewatch-<uid>: anyone may make it first, so it is only a first choice.
    std::string shared;
    // <home>/.cache/tidewatch-run: no other user can take it.
    std::string home;

    // The places of the running user, from the environment (HOME, else the user database).
    static Places OfThisUser();
};

struct Choice {
    std::string folder; // empty when no place could be had
    std::string problem; // then why, in words for the user

    // folder + "/" + Name, or empty when there is no folder.
    std::string path() const;
};

// The first place that can be had. The shared and home places are made with mode 0700 when
// missing (and the home one's parent too), and taken only when they are a folder, not a
// link, owned by this user and closed to everyone else. A place whose socket path would
// be too long for the system is passed over.
Choice Choose(const Places& places);

// Choose(Places::OfThisUser()).
Choice Find();
std::string Folder();
// Find().path().
std::string Path();

} // namespace MessageChannel
