// patcher/replacement_folder.h: finding an entry's replacement file, the way the game's file system finds
// names: without letter case. The folder is listed once; each entry's name is looked up where it lies in
// the directory block, and a path is built only for a name that the listing may answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os.h"

// A name of at most 16 bytes with ASCII letters in lower case, zero-padded, as two words: a lookup key that
// costs no allocation.
struct FoldedName {
    std::uint64_t words[2] = {};

    bool operator==(const FoldedName& other) const {
        return words[0] == other.words[0] && words[1] == other.words[1];
    }
};

// False for a name longer than 16 bytes, which no entry can have.
bool FoldName(std::string_view name, FoldedName& folded);

// The lookup rule over one listing of a folder.
//   Where the host finds names only as written (POSIX): a name answers to every listed name equal to it
//   ignoring ASCII letter case; they are tried with the exact name first, then in byte order.
//   Where the file system itself finds names without case (Windows, which folds any letter it knows, not
//   only ASCII): the file system decides, and the listing only rules out the names that it surely cannot
//   find, so that they cost no system call. That is only a plain ASCII name (letters, digits, '_', '-', and
//   '.' not at its end, which the system would strip) that equals no listed name ignoring ASCII case and has
//   no listed name of other letters of the same length beside it (one such might fold to it).
class NameIndex {
public:
    NameIndex() = default;  // lists nothing
    NameIndex(std::vector<std::string> listing, bool hostFindsNamesWithoutCase);

    enum class Answer {
        kNone,     // no file of the name is there
        kListed,   // try the listed candidates, the exact name first
        kAskHost,  // open the name itself and let the file system find it
    };

    struct Candidates {
        const std::string* first = nullptr;
        std::size_t count = 0;
    };

    Answer Find(std::string_view name, Candidates& candidates) const;

private:
    struct Slot {
        FoldedName key;
        std::uint32_t first = 0;
        std::uint32_t count = 0;  // 0: a free slot
    };

    const Slot* Lookup(const FoldedName& key) const;

    bool hostFindsNamesWithoutCase_ = false;
    std::vector<std::string> names_;  // grouped by folded name, each group in byte order
    std::vector<Slot> slots_;         // open addressing; a power of two long, never more than half full
    std::uint32_t unsureLengths_ = 0;  // bit n: a listed name of other letters, n UTF-16 units long
};

// One folder of replacement files, listed when made.
class ReplacementFolder {
public:
    // folderPath ends with the separator. Where the host finds names only as written, a folder that is not
    // there as written is also found in other letter case ("Fonts" for "fonts").
    explicit ReplacementFolder(std::string folderPath);

    // Not open when no regular file answers to the name; else the file, open for reading, and the path it
    // was opened by in usedPath.
    os::File Open(std::string_view name, std::string& usedPath) const;

private:
    std::string folderPath_;
    bool listed_ = false;  // false: the folder could not be listed, so every name is asked of the host
    NameIndex index_;
};

// The folder path as found ignoring letter case, for hosts that find names only as written, by the rule both
// programs share (ResolvePathIgnoringCase).
std::string FindFolderIgnoringCase(const std::string& folderPath);
