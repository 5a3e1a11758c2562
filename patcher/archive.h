// patcher/archive.h: one archive, open for a run: the file, its size as found and its loaded directory.
#pragma once

#include <cstdint>
#include <string>

#include "erf.h"
#include "os.h"
#include "report.h"

enum class ArchiveAccess {
    kRead,    // others may read and write it meanwhile
    kUpdate,  // no other update may run until the session ends
};

class Archive {
public:
    const std::string& Path() const { return path_; }
    std::uint64_t SizeAsFound() const { return sizeAsFound_; }
    ArchiveDirectory& Directory() { return directory_; }
    const ArchiveDirectory& Directory() const { return directory_; }
    os::File& File() { return file_; }

    // Writes the whole directory block back at offset 0 in one write call, so a kill leaves the old block
    // or the new one, and a power cut during the write can tear only the records that changed.
    bool StoreDirectory() { return file_.WriteAt(0, directory_.Block(), directory_.BlockSize()); }
    bool FlushToDevice() { return file_.FlushToDevice(); }
    // Back to the size found: bytes appended since then are gone. CutBack flushes the cut as well.
    bool Truncate() { return file_.Truncate(sizeAsFound_); }
    bool CutBack() { return Truncate() && file_.FlushToDevice(); }

private:
    friend Status OpenArchive(const std::string&, ArchiveAccess, Archive&, const char**);

    std::string path_;
    os::File file_;
    std::uint64_t sizeAsFound_ = 0;
    ArchiveDirectory directory_;
};

// Opens the archive and loads its directory; writes nothing. kOk, or kCantOpen, kInUse, kCantRead,
// kOutOfMemory, or kBroken with *reason saying what is wrong. The file is closed again on any failure, and
// when the Archive goes.
Status OpenArchive(const std::string& path, ArchiveAccess access, Archive& archive, const char** reason);

// OpenArchive for a run: a failure is reported, with its reason, and false returned.
bool OpenArchiveForRun(const std::string& path, ArchiveAccess access, Archive& archive, Reporter& reporter);
