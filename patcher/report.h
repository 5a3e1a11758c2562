// patcher/report.h: how group mode and extraction tell what happens, in table order, as it happens.
// main.cpp prints it; tests record it.
#pragma once

#include <string>

// A failure that ends the run. subject is a path unless said otherwise.
enum class Failure {
    kCantOpenArchive,
    kArchiveInUse,
    kBrokenArchive,    // detail: what is wrong
    kCantReadArchive,
    kCantWriteArchive,
    kCantFlushArchive,
    kCantRestoreArchive,
    kArchiveTooLarge,  // detail: the file that would not fit
    kOutOfMemory,
    kCantReadFile,
    kFileChanged,
};

// An entry passed over; the run goes on. subject is a path unless said otherwise.
enum class Skip {
    kPathTooLong,
    kAlreadyExists,
    kCantCreateFile,
    kCantWriteFile,
    kEntryOutsideArchive,  // subject: the entry's name; detail: the archive
};

class Reporter {
public:
    virtual ~Reporter() = default;
    // A file folded into the archive, or an entry written out to it.
    virtual void FileDone(const std::string& path) = 0;
    virtual void FileSkipped(Skip why, const std::string& subject, const std::string& detail) = 0;
    virtual void Failed(Failure kind, const std::string& subject, const std::string& detail) = 0;
};
