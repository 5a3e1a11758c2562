// patcher/messages.h: every text the patcher prints. All of it goes to standard output.
#pragma once

namespace msg {

constexpr char kUsage[] =
    "Usage: pakmend.exe [option] dpk_file extract_path\n"
    "Option:\n"
    "/e - expand files\n"
    "/p - group files\n";

// Group mode.
constexpr char kCantOpenArchive[] = "Can't create data file %s\n";
// Another run is patching the archive.
constexpr char kArchiveInUse[] = "Data file %s is in use\n";
constexpr char kPathDone[] = "%s\n";

// Extraction.
constexpr char kCantOpenArchiveForExtraction[] = "Can't open dir file %s\n";
constexpr char kAlreadyExists[] = "File %s alredy exists\n";
constexpr char kCantCreateFile[] = "Can't create file %s\n";

// Failures the program detects on top of the classic ones; each names the file it is about.
constexpr char kPathTooLong[] = "Path too long: %s\n";
constexpr char kCantResolvePath[] = "Can't resolve path %s\n";
constexpr char kBrokenArchive[] = "Broken archive %s: %s\n";
constexpr char kCantReadArchive[] = "Can't read data file %s\n";
constexpr char kCantWriteArchive[] = "Can't write data file %s\n";
constexpr char kCantFlushArchive[] = "Can't flush data file %s\n";
constexpr char kCantRestoreArchive[] = "Can't restore data file %s\n";
constexpr char kArchiveNeedsRunAgain[] = "Data file %s may need the run again\n";
constexpr char kArchiveTooLarge[] = "Data file %s would reach 2 GiB with %s\n";
constexpr char kOutOfMemory[] = "Out of memory for %s\n";
constexpr char kCantReadFile[] = "Can't read file %s\n";
constexpr char kFileChanged[] = "File %s changed while being read\n";
constexpr char kCantWriteFile[] = "Can't write file %s\n";
constexpr char kEntryOutsideArchive[] = "Entry %s lies outside dir file %s\n";

}  // namespace msg
