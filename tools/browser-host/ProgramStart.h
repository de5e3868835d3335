#pragma once

#include <string>

// Starts the program for the host: detached (a session of its own, not the host's child,
// so it outlives the browser's host), as the calling user, in its own folder, with the
// standard streams on /dev/null (the host's output is the browser's message channel).
namespace ProgramStart {

// True when the program was executed; false when it could not be (missing, not runnable).
bool StartDetached(const std::string& program);

} // namespace ProgramStart
