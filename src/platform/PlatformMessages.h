#pragma once

#include <QString>

#include <functional>

// The few messages the platform helpers must show the user. The core cannot show
// windows, so it hands them to a sink; the GUI installs one that opens message boxes.
namespace PlatformMessages {

enum class Icon { Error, Information };

using Sink = std::function<void(Icon icon, const QString& text)>;

// Replaces the sink; an empty sink restores the default, which writes to the log.
void setSink(Sink sink);

void show(Icon icon, const QString& text);

} // namespace PlatformMessages
