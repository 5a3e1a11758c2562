// tests/support/process.h: running a built program as a child process, as a user's shell would.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

enum class StdinKind { kEmptyPipe, kDevNull, kClosed, kText };

struct RunOptions {
    std::string workingDir;         // empty: the test's own
    StdinKind stdinKind = StdinKind::kEmptyPipe;
    std::string stdinText;
    long long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes; -1 for none
    bool ignoreFileSizeSignal = false;  // SIGXFSZ ignored in the child, else at its default (ends it)
    bool discardOutput = false;
    std::vector<int> closedStreams;  // standard descriptors (0, 1, 2) closed in the child, as a launcher may
    int timeoutSeconds = 120;       // a hung child is killed and reported, never waited on forever
};

struct RunResult {
    int exitCode = -1;              // 0..255, or -1 when the child died of a signal
    int signal = 0;
    bool timedOut = false;
    long maxRssKb = 0;
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const RunOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Kill(int signal);
    RunResult Wait();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int timeoutSeconds_;
};

RunResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

// Every child since the last ClearChildLog(): its command, how it ended and its standard error, so that a failed
// test can show why a program said nothing (Wine's own complaints go there).
const std::string& ChildLog();
void ClearChildLog();

// How many times longer than usual to wait for children: TEST_TIME_SCALE, 1 when unset. Programs run several
// times slower in an emulated machine; a wait that ends early there is no fault of theirs.
int TimeScale();
