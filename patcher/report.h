// patcher/report.h: how group mode and extraction tell what happens, in table order, as it happens.
// main.cpp prints it; tests record it.
#pragma once

#include <string>

#include "status.h"

// What a problem is about, so one status reads right for each: "Can't read data file" for the archive,
// "Can't read file" for a replacement file.
enum class About : std::uint8_t {
    kArchive,
    kFile,   // a replacement file, or a file that extraction writes
    kEntry,  // path holds the entry's name as stored
};

struct Problem {
    Status status = Status::kOk;
    About about = About::kArchive;
    std::string path;
    // kBroken: what is wrong; kTooLarge: the file that would not fit; kEntryOutside: the archive's path.
    std::string detail;
};

class Reporter {
public:
    virtual ~Reporter() = default;
    // A file folded into the archive, or an entry written out to it.
    virtual void FileDone(const std::string& path) = 0;
    // An entry passed over; the run goes on.
    virtual void Skipped(const Problem& problem) = 0;
    // The run ends, and what it did is undone.
    virtual void Failed(const Problem& problem) = 0;
};
