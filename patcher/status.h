// patcher/status.h: how a step went, one type from the OS call up to the printed line. The OS layer gives
// the kinds it can tell (a file that cannot be opened, one in use, a path that does not fit); the core adds
// what it finds itself; report.h says which file a status is about, and main.cpp turns the two into text.
#pragma once

#include <cstdint>

enum class Status : std::uint8_t {
    kOk,
    kCantOpen,      // missing, not a regular file, or refused
    kInUse,         // held by another run
    kPathTooLong,
    kCantResolve,   // a path that cannot be made a full path
    kBroken,        // the archive's directory is inconsistent
    kEntryOutside,  // an entry's data lies outside the archive
    kCantRead,
    kCantWrite,
    kCantFlush,
    kCantRestore,   // undoing a failed run failed too
    kNeedsRunAgain, // the undo could not be flushed: a power cut could leave some records new
    kChanged,       // changed while being read
    kTooLarge,      // the archive would reach 2 GiB
    kOutOfMemory,
    kExists,        // something of the name is there already
    kCantCreate,
};
