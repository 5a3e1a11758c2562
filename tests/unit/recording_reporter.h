// tests/unit/recording_reporter.h: a Reporter that writes down what it is told, one line per event.
#pragma once

#include <string>
#include <vector>

#include "report.h"

// Turns each reporter callback into one text line in events, in order of arrival, so a test can
// compare outcomes and their sequence as plain strings.
class RecordingReporter : public Reporter {
public:
    void FileDone(const std::string& path) override { events.push_back("done " + path); }
    void FileSkipped(Skip why, const std::string& subject, const std::string& detail) override {
        // Indexed by the enum's numeric value, so the names must stay in the order of Skip's
        // enumerators.
        static const char* const kNames[] = {"path too long", "exists", "can't create", "can't write", "outside"};
        // An empty detail drops the bar as well: "skip exists a.tex", against "skip exists a.tex |
        // why" with one.
        events.push_back(std::string("skip ") + kNames[static_cast<int>(why)] + " " + subject +
                         (detail.empty() ? "" : " | " + detail));
    }
    void Failed(Failure kind, const std::string& subject, const std::string& detail) override {
        // The same rule holds for Failure: a new enumerator needs its name at the matching
        // position.
        static const char* const kNames[] = {"can't open",  "in use",       "broken",        "can't read archive",
                                             "can't write archive", "can't flush", "can't restore", "too large",
                                             "out of memory", "can't read file", "file changed"};
        events.push_back(std::string("fail ") + kNames[static_cast<int>(kind)] + " " + subject +
                         (detail.empty() ? "" : " | " + detail));
    }

    std::vector<std::string> events;
};
