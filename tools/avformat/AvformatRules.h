#pragma once

#include <string>
#include <string_view>
#include <vector>

// What "avformat.dll" changes between the converter command line it is given and the
// ffmpeg it runs: option values today's ffmpeg no longer knows, and the progress records
// whose position the output reader wants in seconds.
namespace avformat {

// The arguments for ffmpeg (without the program name). Encoders "libfaac" and "libamr_nb"
// become "aac" and, when hasAmrEncoder, "libopencore_amrnb" (else "aac"); "-f aac" becomes
// "-f adts"; "-deinterlace" becomes "-vf yadif"; "-sameq" is dropped. Values of options
// (file names included) are never taken for options.
std::vector<std::string> translateArguments(const std::vector<std::string>& arguments, bool hasAmrEncoder);

// True when an argument list asks for the old AMR encoder, which needs a look at ffmpeg.
bool wantsAmrEncoder(const std::vector<std::string>& arguments);

// One output record with each "time=[-]HH:MM:SS.cc" written as seconds with two decimals
// ("time=00:01:02.50" -> "time=62.50"). "time=N/A" and everything else stay as they are.
std::string rewriteProgressRecord(std::string_view record);

// Cuts a byte stream into records that end in CR or LF (a CR LF read together stays one
// record), so each record can be passed on in one write.
class RecordSplitter {
public:
    // A text without a record end is passed on once it grows past this many bytes.
    static constexpr std::size_t MaxPending = 4096;

    // Adds bytes; returns the records completed by them, terminators included.
    std::vector<std::string> feed(std::string_view bytes);
    // The rest at the end of the stream; empty when nothing is pending.
    std::string finish();

private:
    std::string m_pending;
};

} // namespace avformat
