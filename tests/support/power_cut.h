// tests/support/power_cut.h: what a power cut could leave on the disk during a recorded native run
// (preload/write_recorder.cpp), for the patcher's and the backup program's tests.
//
// The model, a POSIX file system with ordered metadata (ext4 data=ordered as the reference), after any
// operation of the run:
// - a file's bytes: everything before its last completed flush (fsync, fdatasync) or the last flush of the whole
//   file system (syncfs, sync) is on the disk; of what follows, each 512-byte piece of each write lands or not,
//   and the file's size is any size it had since that flush (bytes it never got read as zeros);
// - names: each change inside a folder (a file, folder or link made, a rename into or out of it, an unlink, a
//   folder removed) is on the disk once that folder itself is flushed after it, or the whole file system is;
//   before that, the folder's unflushed changes have landed up to some point in their order (a prefix per
//   folder, chosen apart for each folder). A rename between two folders lands in both or in neither, and
//   flushing one of them lands everything before it in the other too.
// - an entry whose folder's own name never landed is out of reach, as if it were not there.
// States are the ones at a point of the run, all of them where there are few, else a random sample, and always
// the one a kill at that point leaves (everything the program did landed).
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// One line of the record (write_recorder.cpp).
struct Operation {
    char kind = 0;
    std::string path, to;  // absolute; a link's target in path for K
    std::uint64_t offset = 0, size = 0;
    Bytes bytes;

    std::string Text() const;  // as the record writes it, without the bytes
};

std::vector<Operation> ReadRecord(const std::string& logPath);

// One entry on the disk: a file's bytes, a folder, or a link with its target in bytes.
struct DiskEntry {
    enum Kind { kFile, kFolder, kLink } kind = kFile;
    Bytes bytes;
    bool operator==(const DiskEntry& other) const { return kind == other.kind && bytes == other.bytes; }
    bool operator!=(const DiskEntry& other) const { return !(*this == other); }
    bool operator<(const DiskEntry& other) const {
        return kind != other.kind ? kind < other.kind : bytes < other.bytes;
    }
};

// Entries by absolute path.
using DiskState = std::map<std::string, DiskEntry>;

// Everything under root (itself left out), links as links.
DiskState ReadDisk(const std::string& root);
// Makes each entry of state, in a folder that holds none of them yet.
void WriteDisk(const DiskState& state);
// A short hash of a state, to try each one once.
std::uint64_t HashOf(const DiskState& state);

class PowerCutModel {
public:
    // root: the folder the model covers, all of it on the disk with what it holds before the run (before).
    PowerCutModel(const std::string& root, const DiskState& before);

    // Takes in the step-th operation of the run; one outside root is left out.
    void Apply(const Operation& op, int step);

    struct State {
        DiskState disk;
        std::string what;  // which state it is, for a failure's message
    };
    // The states a power cut now could leave: the one a kill leaves first, then all of them when there are at most
    // allUpTo, else samples more drawn at random.
    std::vector<State> States(std::mt19937& random, double allUpTo, int samples) const;

    // The operations the model could not place (a path it does not know), as the record wrote them.
    const std::vector<std::string>& Unplaced() const { return unplaced_; }

private:
    struct Piece {
        std::uint64_t offset;
        Bytes bytes;
    };
    struct File {
        Bytes current, onDisk;
        std::vector<Piece> pending;
        std::vector<std::uint64_t> sizes;  // each size since the last flush
    };
    struct Node {
        DiskEntry::Kind kind;
        int file = -1;  // into files_
        std::string target;
    };
    // A change of names: entry name in folder becomes node (-1: gone); a rename is two halves with one id.
    struct NameChange {
        int folder;
        std::string name;
        int node;
        int id;
    };
    using Names = std::map<int, std::map<std::string, int>>;  // folder node -> name -> node

    int Resolve(const std::string& path, int* folder, std::string* name) const;
    void Change(int id, const std::vector<NameChange>& halves);
    void Land(int folder, std::size_t count);
    void LandAll();
    void FlushData(File& file);
    DiskState Materialize(const Names& names, const std::vector<std::vector<bool>>& pieces,
                          const std::vector<std::size_t>& sizes) const;
    std::string FolderName(int folder) const;

    std::string root_;
    std::vector<Node> nodes_;
    std::vector<File> files_;
    Names current_, durable_;
    std::map<int, std::vector<NameChange>> pending_;  // by folder, in order
    std::vector<std::string> unplaced_;
    int changes_ = 0;
};

// Every distinct state a power cut after any operation of the recorded run could leave, as the patcher's tests
// take them: files only, by absolute path.
std::vector<std::map<std::string, Bytes>> CrashStates(const std::string& root, const std::map<std::string, Bytes>& before,
                                                      const std::vector<Operation>& operations);
