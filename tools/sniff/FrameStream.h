#pragma once

#include "monitor/MessageFrame.h"

#include <functional>
#include <string>

// Reads a file of frames ("-" for standard input) and gives each frame to onFrame in
// order. Returns an empty text when the whole input was read, else what went wrong;
// frames before a malformed one have been given out by then.
std::string ReadFrameStream(const std::string& path, const std::function<void(const MessageFrame&)>& onFrame);
