#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builders for AMF0 values and RTMP chunk streams, for tests and benchmarks.
namespace RtmpBytes {

std::string amfString(std::string_view s);
std::string amfNumber(double v);
std::string amfNull();
// An object whose properties are given as (name, already encoded value) pairs, in order.
std::string amfObject(const std::vector<std::pair<std::string, std::string>>& properties);

// The body of a connect command whose first properties are app and flashVer.
std::string connectCommand(std::string_view app, std::string_view tcUrl);
// The body of a play command; a start time follows the name when `start` is given.
std::string playCommand(std::string_view stream, bool withStart = true);

// C0 and C1 and C2 of the client's side of the handshake.
std::string clientHandshake();
// One message cut into chunks of `chunkSize`: a type-0 header (or type-1, which reuses the
// chunk stream's message stream), then type-3 headers.
std::string chunked(uint32_t chunkStream, uint8_t type, std::string_view body, uint32_t chunkSize = 128,
                    int headerFormat = 0);
// A Set Chunk Size message.
std::string setChunkSize(uint32_t size);

} // namespace RtmpBytes
