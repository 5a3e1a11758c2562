// tests/support/process.cpp
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs in the forked child before exec. The parent ignores SIGPIPE, and an ignored signal stays
// ignored across exec, so the default is put back first.
void ChildSetUp(const RunOptions& options, int stdinRead, int outWrite, int errWrite) {
    ::signal(SIGPIPE, SIG_DFL);
    // _exit, not exit, so the copied test program runs no destructors and flushes no buffers
    // twice. 126 marks a failed chdir, 127 a failed exec.
    if (!options.workingDir.empty() && ::chdir(options.workingDir.c_str()) != 0) ::_exit(126);
    if (options.fileSizeLimit >= 0) {
        rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // As a shell's ulimit leaves it: the program under test must cope with the signal's default action.
        ::signal(SIGXFSZ, options.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    }
    switch (options.stdinKind) {
        case StdinKind::kClosed:
            ::close(0);
            break;
        case StdinKind::kDevNull: {
            const int fd = ::open("/dev/null", O_RDONLY);
            ::dup2(fd, 0);
            break;
        }
        // kEmptyPipe and kText both read the pipe; for kEmptyPipe the parent closes its end
        // unwritten, so the child meets end of file at once.
        default:
            ::dup2(stdinRead, 0);
    }
    ::dup2(outWrite, 1);
    ::dup2(errWrite, 2);
    // Last, because the dup2 calls above would open these descriptors again.
    for (int fd : options.closedStreams) ::close(fd);
}

std::string childLog;

void LogChild(const std::vector<std::string>& argv, const RunResult& result) {
    std::string line = "child:";
    for (const std::string& arg : argv) line += " " + arg;
    line += result.timedOut ? "\n  timed out" : "";
    line += result.signal ? "\n  ended by signal " + std::to_string(result.signal)
                          : "\n  exit status " + std::to_string(result.exitCode);
    line += ", " + std::to_string(result.out.size()) + " bytes of output";
    if (!result.err.empty()) line += ", standard error:\n" + result.err.substr(0, 4000);
    childLog += line + "\n";
    // A case that runs a program hundreds of times keeps the latest.
    constexpr std::size_t kKept = 64 * 1024;
    // The cut keeps the last 65536 bytes and may fall inside a line. An earlier marker stands at
    // the front, so the next cut drops it and markers never pile up.
    if (childLog.size() > kKept) childLog = "(earlier children left out)\n" + childLog.substr(childLog.size() - kKept);
}

}  // namespace

const std::string& ChildLog() { return childLog; }
void ClearChildLog() { childLog.clear(); }

int TimeScale() {
    const char* scale = std::getenv("TEST_TIME_SCALE");
    // atoi gives 0 for text that is no number, which the next line raises to 1. With "4", a
    // timeout of 120 seconds becomes 480.
    const int value = scale ? std::atoi(scale) : 1;
    return value > 1 ? value : 1;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const RunOptions& options)
    : timeoutSeconds_(options.timeoutSeconds * TimeScale()) {
    // A child that ends before reading its input must not take the test program down with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
    // With the pipes' only write ends closed here, Wait() reads end of file at once and returns
    // empty output.
    if (options.discardOutput) {
        ::close(out[1]);
        ::close(err[1]);
        out[1] = ::open("/dev/null", O_WRONLY);
        err[1] = ::open("/dev/null", O_WRONLY);
    }
    // The pointers borrow argv's strings. execv does no PATH search, and a relative argv[0] is
    // resolved from workingDir, since chdir comes first.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        ChildSetUp(options, in[0], out[1], err[1]);
        // Includes the child's copy of the stdin pipe's write end; while that stayed open, the
        // child would never see its input end.
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (options.stdinKind == StdinKind::kText && !options.stdinText.empty()) {
        if (::write(in[1], options.stdinText.data(), options.stdinText.size()) < 0) std::perror("stdin");
    }
    ::close(in[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

// Ends and reaps a child that was never waited for. After Wait() the members are -1, so nothing is
// killed or closed twice.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

// Only for use before Wait(), which sets pid_ to -1: kill() takes -1 as every process it may
// signal. The child still has to be reaped.
void ChildProcess::Kill(int signal) { ::kill(pid_, signal); }

namespace {

// Reads what is there without blocking; false once the writer side is closed.
bool Drain(int fd, std::string& sink) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            sink.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // End of file and any other error both count as closed; an interrupted read is tried again
        // on the next round.
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

}  // namespace

RunResult ChildProcess::Wait() {
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    for (pollfd& fd : fds) ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) | O_NONBLOCK);

    // Helpers that a child starts (Wine's, for one) may keep the pipes open after it ends, so the end of
    // the child, not the end of its output, ends the wait.
    int status = 0;
    rusage usage{};
    for (;;) {
        // Once both pipes are shut, only the child's end is awaited: look for it often.
        ::poll(fds, 2, fds[0].fd < 0 && fds[1].fd < 0 ? 1 : 50);
        // poll skips negative descriptors, so a shut one is stored as -1 - fd: 5 becomes -6, and
        // the same sum gives 5 back for closing. Plain negation would not hide 0.
        for (int i = 0; i < 2; ++i)
            if (fds[i].fd >= 0 && !Drain(fds[i].fd, *sinks[i])) fds[i].fd = -1 - fds[i].fd;
        if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            ::kill(pid_, SIGKILL);
            ::wait4(pid_, &status, 0, &usage);
            break;
        }
    }
    for (int i = 0; i < 2; ++i) {
        // Picks up what the child wrote between the last round's read and its end.
        if (fds[i].fd >= 0) Drain(fds[i].fd, *sinks[i]);
        ::close(fds[i].fd >= 0 ? fds[i].fd : -1 - fds[i].fd);
    }
    outFd_ = errFd_ = -1;
    pid_ = -1;
    result.maxRssKb = usage.ru_maxrss;
    // A child ended by a signal keeps exitCode at -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// Only children run through here enter the log; one driven directly as a ChildProcess does not.
RunResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    ChildProcess child(argv, options);
    RunResult result = child.Wait();
    LogChild(argv, result);
    return result;
}
