#pragma once

#include <QString>

#include <sys/types.h>

// Shared steps of the helper and "Core.dll" tests.
namespace HookTestSupport {

// The program folder's capture helper.
QString helperPath();
// Children of this process that run the capture helper.
QList<pid_t> runningHelpers();
// Whether live capture can work here: root, or a helper with its capabilities.
bool captureRightsExpected();
// Whether the build's helper holds its capabilities (getcap shows them).
bool helperHasCapabilities();

} // namespace HookTestSupport
