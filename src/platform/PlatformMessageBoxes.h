#pragma once

// Routes the platform helpers' messages to message boxes. Call once the application exists.
void InstallPlatformMessageBoxes();
