// tests/patcher/unit/recording_reporter.h: a Reporter that writes down what it is told, one line per event:
// "done PATH", or "skip"/"fail", the status, what it is about, the path and " | DETAIL" if there is one.
#pragma once

#include <string>
#include <vector>

#include "report.h"

class RecordingReporter : public Reporter {
public:
    void FileDone(const std::string& path) override { events.push_back("done " + path); }
    void Skipped(const Problem& problem) override { events.push_back("skip " + Describe(problem)); }
    void Failed(const Problem& problem) override { events.push_back("fail " + Describe(problem)); }

    static std::string Describe(const Problem& problem) {
        static const char* const kStatuses[] = {"ok",          "can't open",    "in use",     "path too long",
                                                "can't resolve", "broken",      "outside",    "can't read",
                                                "can't write", "can't flush",   "can't restore", "needs run again",
                                                "changed",     "too large",   "out of memory", "exists",
                                                "can't create"};
        static const char* const kAbout[] = {"archive", "file", "entry"};
        static_assert(sizeof kStatuses / sizeof *kStatuses == static_cast<int>(Status::kCantCreate) + 1,
                      "a name for every status");
        return std::string(kStatuses[static_cast<int>(problem.status)]) + " " +
               kAbout[static_cast<int>(problem.about)] + " " + problem.path +
               (problem.detail.empty() ? "" : " | " + problem.detail);
    }

    std::vector<std::string> events;
};
