// "avformat.dll": the converter of the program folder. It runs Debian's ffmpeg with the
// arguments it is given, translated for today's ffmpeg, passes ffmpeg's output on with
// each progress position in seconds, and exits with ffmpeg's exit status.
#include "AvformatRules.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* ffmpegName = "ffmpeg";
// How long ffmpeg may take to finish its file once the program that started us is gone.
constexpr unsigned orphanGraceSeconds = 3;
volatile sig_atomic_t childPid = 0;
volatile sig_atomic_t endSignal = 0;
pid_t startedBy = 0;

// An end signal goes on to ffmpeg, which then closes its output properly. When the program
// that started us is gone (its parent-death signal), nobody would kill a slow ffmpeg later:
// we do so after a short grace.
void forwardSignal(int signal)
{
    endSignal = signal;
    if (childPid > 0)
        ::kill(childPid, signal);
    if (::getppid() != startedBy)
        ::alarm(orphanGraceSeconds);
}

void killChild(int)
{
    if (childPid > 0)
        ::kill(childPid, SIGKILL);
}

void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::vector<char*> argvOf(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts ffmpeg with words; its standard error (and, when outFd >= 0, its standard output)
// goes to errFd. Returns the process id, or -1 with errno set when ffmpeg cannot be started.
pid_t startFfmpeg(std::vector<std::string> words, int errFd, int outFd)
{
    words.insert(words.begin(), ffmpegName);
    std::vector<char*> argv = argvOf(words);
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0)
        return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(status[0]);
        ::close(status[1]);
        return -1;
    }
    if (pid == 0) {
        // ffmpeg must not outlive a converter that was ended (a cancelled conversion).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(errFd, STDERR_FILENO);
        if (outFd >= 0)
            ::dup2(outFd, STDOUT_FILENO);
        ::execvp(ffmpegName, argv.data());
        const int error = errno;
        (void)!::write(status[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(status[1]);
    int error = 0;
    ssize_t n;
    do
        n = ::read(status[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    ::close(status[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        ::waitpid(pid, nullptr, 0);
        errno = error;
        return -1;
    }
    return pid;
}

int exitStatusOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

// Whether this ffmpeg has the AMR narrow-band encoder that replaced libamr_nb.
bool ffmpegHasAmrEncoder()
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = startFfmpeg({"-hide_banner", "-h", "encoder=libopencore_amrnb"}, out[1], out[1]);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return text.find("Encoder libopencore_amrnb") != std::string::npos;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> given(argv + 1, argv + argc);
    const bool amr = avformat::wantsAmrEncoder(given) && ffmpegHasAmrEncoder();
    std::vector<std::string> words = avformat::translateArguments(given, amr);
    // The converter is never interactive: no key reading from a terminal.
    words.insert(words.begin(), "-nostdin");

    startedBy = ::getppid();
    struct sigaction forward = {};
    forward.sa_handler = forwardSignal;
    ::sigemptyset(&forward.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &forward, nullptr);
    struct sigaction late = {};
    late.sa_handler = killChild;
    ::sigemptyset(&late.sa_mask);
    ::sigaction(SIGALRM, &late, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "avformat.dll: cannot make a pipe: %s\n", std::strerror(errno));
        return 126;
    }
    const pid_t pid = startFfmpeg(words, err[1], -1);
    ::close(err[1]);
    if (pid < 0) {
        std::fprintf(stderr, "avformat.dll: cannot start %s: %s\n", ffmpegName, std::strerror(errno));
        return 127;
    }
    childPid = pid;
    // A signal that came while ffmpeg was starting had no one to go to.
    if (endSignal != 0)
        ::kill(pid, endSignal);

    avformat::RecordSplitter splitter;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(err[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (const std::string& record : splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n))))
            writeAll(STDERR_FILENO, avformat::rewriteProgressRecord(record));
    }
    const std::string rest = splitter.finish();
    if (!rest.empty())
        writeAll(STDERR_FILENO, avformat::rewriteProgressRecord(rest));
    ::close(err[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    childPid = 0; // the number may soon be someone else's
    return exitStatusOf(status);
}
