// tests/support/power_cut.cpp: the power cut's model; what it assumes is written in power_cut.h.
#include "power_cut.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Replays the recorded operations of a run on a tree in memory and builds the disks a power cut
// could leave. PowerCutModel::Apply takes operations in the order of the run. The model keeps two
// trees of names, current_ as the program sees it and durable_ as already flushed, with the
// changes between them in pending_; a file likewise has current bytes, flushed bytes and the
// pieces since. States chooses which pending parts landed, and Materialize builds a disk from each
// choice. CrashStates does this before the first operation and after each one, and drops repeats.
constexpr std::uint64_t kSector = 512;

// The record writes '%', blanks and line breaks in a path as %XX.
std::string Unescaped(const std::string& word) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // "a%20b" becomes "a b": the two hex digits give one byte and i jumps over them. A '%'
        // with fewer than two characters after it is kept as it stands.
        if (word[i] == '%' && i + 2 < word.size()) {
            out += static_cast<char>(std::stoi(word.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += word[i];
        }
    }
    return out;
}

// Grows bytes with zeros when data ends past them, so a gap before offset reads as zeros; it never
// shrinks them. Materialize relies on this when a later piece landed without an earlier one.
void Write(Bytes& bytes, std::uint64_t offset, const Bytes& data) {
    if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes BytesOfText(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::string Operation::Text() const {
    switch (kind) {
        case 'W':
            return "W " + path + " " + std::to_string(offset) + " " + std::to_string(size);
        case 'T':
            return "T " + path + " " + std::to_string(size);
        case 'F':
            return "F";
        case 'M':
        case 'L':
        case 'K':
            return std::string(1, kind) + " " + path + " " + to;
        default:
            return std::string(1, kind) + " " + path;
    }
}

std::vector<Operation> ReadRecord(const std::string& logPath) {
    std::vector<Operation> operations;
    std::ifstream log(logPath, std::ios::binary);
    std::string line;
    // Each operation is one line, but a W line is followed by its raw bytes. An empty line gives
    // kind 0, which Apply passes over.
    while (std::getline(log, line)) {
        Operation op;
        op.kind = line.empty() ? 0 : line[0];
        // Skips the letter and the blank after it; a line with nothing more, such as "F", leaves
        // path empty.
        std::istringstream words(line.size() > 2 ? line.substr(2) : "");
        std::string path, to;
        switch (op.kind) {
            case 'W':
                words >> path >> op.offset >> op.size;
                op.bytes.resize(op.size);
                // Exactly size bytes are taken by count, since the data may hold line breaks that
                // getline would take for new operations. If the record ends inside them, the rest
                // stays zero and the loop ends after this operation.
                log.read(reinterpret_cast<char*>(op.bytes.data()), static_cast<std::streamsize>(op.size));
                break;
            case 'T':
                words >> path >> op.size;
                break;
            case 'M':
            case 'L':
            case 'K':
                words >> path >> to;
                break;
            default:
                words >> path;
        }
        // Unescaping comes after the split into words; done earlier, a blank inside a path would
        // cut it in two.
        op.path = Unescaped(path);
        op.to = Unescaped(to);
        operations.push_back(op);
    }
    return operations;
}

DiskState ReadDisk(const std::string& root) {
    DiskState state;
    std::error_code error;
    // A root that is missing, or is itself a link, gives an empty state instead of an exception.
    if (!fs::is_directory(fs::symlink_status(root, error))) return state;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // symlink_status looks at the link itself, so a link to a folder is stored as a link. The
        // iterator does not go into such a folder either, by its default options.
        const fs::file_status status = fs::symlink_status(it->path());
        DiskEntry entry;
        if (fs::is_symlink(status)) {
            entry = {DiskEntry::kLink, BytesOfText(fs::read_symlink(it->path()).string())};
        } else if (fs::is_directory(status)) {
            entry.kind = DiskEntry::kFolder;
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            entry.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The key starts with root as the caller spelled it. PowerCutModel compares paths by that
        // prefix, so it must be given the same spelling.
        state[it->path().string()] = entry;
    }
    return state;
}

// Writes to the absolute paths that are the keys, so a state goes back to where it was read from.
// Parents are made first, which also serves a state that lists files without their folders; making
// a folder that is already there does no harm, while create_symlink throws if the name is taken.
void WriteDisk(const DiskState& state) {
    for (const auto& [path, entry] : state) {
        fs::create_directories(fs::path(path).parent_path());
        if (entry.kind == DiskEntry::kFolder) {
            fs::create_directories(path);
        } else if (entry.kind == DiskEntry::kLink) {
            fs::create_symlink(std::string(entry.bytes.begin(), entry.bytes.end()), path);
        } else {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(entry.bytes.data()), static_cast<std::streamsize>(entry.bytes.size()));
        }
    }
}

// Folds path, kind, size and bytes of each entry into one number, in the map's sorted order, so
// equal states give equal hashes. The size goes in ahead of the bytes to mark where they end and
// the next path begins.
std::uint64_t HashOf(const DiskState& state) {
    std::uint64_t hash = 1469598103934665603ull;
    const auto add = [&](const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    for (const auto& [path, entry] : state) {
        const std::uint64_t size = entry.bytes.size();
        add(path.data(), path.size());
        add(&entry.kind, sizeof entry.kind);
        add(&size, sizeof size);
        add(entry.bytes.data(), entry.bytes.size());
    }
    return hash;
}

PowerCutModel::PowerCutModel(const std::string& root, const DiskState& before) : root_(root) {
    // Node 0 is root itself; Resolve and Materialize both start from it. Its empty entry in
    // current_ is needed too, as Resolve finds nothing in a folder without one.
    nodes_.push_back({DiskEntry::kFolder, -1, {}});
    current_[0];
    for (const auto& [path, entry] : before) {
        if (path.rfind(root_ + "/", 0) != 0) continue;
        int folder = 0;
        const std::string relative = path.substr(root_.size() + 1);
        // Walks the path one name at a time and makes what is not there yet. For "a/b.txt" with no
        // entry for "a", as when before holds only files, "a" becomes a folder node and "b.txt" a
        // file in it.
        for (std::size_t at = 0;;) {
            const std::size_t slash = relative.find('/', at);
            const std::string name = relative.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            auto found = current_[folder].find(name);
            if (found == current_[folder].end()) {
                const bool last = slash == std::string::npos;
                Node node{last ? entry.kind : DiskEntry::kFolder, -1, {}};
                if (last && entry.kind == DiskEntry::kFile) {
                    node.file = static_cast<int>(files_.size());
                    // Current and flushed bytes start out the same, with nothing pending and one
                    // possible size. sizes must never be empty: States takes its last element as
                    // the current size.
                    files_.push_back({entry.bytes, entry.bytes, {}, {entry.bytes.size()}});
                }
                if (last && entry.kind == DiskEntry::kLink) node.target.assign(entry.bytes.begin(), entry.bytes.end());
                nodes_.push_back(node);
                found = current_[folder].emplace(name, static_cast<int>(nodes_.size()) - 1).first;
                if (node.kind == DiskEntry::kFolder) current_[found->second];
            }
            if (slash == std::string::npos) break;
            folder = found->second;
            at = slash + 1;
        }
    }
    // What was there before the run counts as landed, so both trees start equal and pending_
    // starts empty.
    durable_ = current_;
}

// The node at path (-1 when there is none), with the folder it would be in (-1 when that is not there either).
int PowerCutModel::Resolve(const std::string& path, int* folder, std::string* name) const {
    *folder = -1;
    // Root has a node but no folder above it in the model, so *folder stays -1 and *name is
    // untouched.
    if (path == root_) return 0;
    if (path.rfind(root_ + "/", 0) != 0) return -1;
    const std::string relative = path.substr(root_.size() + 1);
    int at = 0;
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const auto entries = current_.find(at);
        if (entries == current_.end()) return -1;
        // At the last part, folder and name are set even when the entry is missing. Apply needs
        // that to make a new name: -1 with a valid folder means the place exists and is free.
        if (slash == std::string::npos) {
            *folder = at;
            *name = part;
            const auto found = entries->second.find(part);
            return found == entries->second.end() ? -1 : found->second;
        }
        const auto found = entries->second.find(part);
        if (found == entries->second.end() || nodes_[static_cast<std::size_t>(found->second)].kind != DiskEntry::kFolder)
            return -1;
        at = found->second;
        start = slash + 1;
    }
}

namespace {

// Shared by the current tree, the durable tree and the trial trees of States, so a change means
// the same in all three. Setting a name that exists replaces its node, as a rename over a file
// does.
void ApplyHalf(std::map<int, std::map<std::string, int>>& names, int folder, const std::string& name, int node) {
    if (node < 0) names[folder].erase(name);
    else names[folder][name] = node;
}

}  // namespace

// The program sees a change at once, so current_ takes it now, while pending_ holds it until a
// flush. The id given here overwrites the 0 that callers put in each half.
void PowerCutModel::Change(int id, const std::vector<NameChange>& halves) {
    for (const NameChange& half : halves) {
        ApplyHalf(current_, half.folder, half.name, half.node);
        pending_[half.folder].push_back(half);
        pending_[half.folder].back().id = id;
    }
}

// The first count changes of folder are on the disk now, and with them all that a rename among them needs in the
// other folder.
void PowerCutModel::Land(int folder, std::size_t count) {
    // Raises the counts until nothing grows. Say A has pending ids 1, 3 and B has 2, 3, where 3 is
    // a rename between them: landing both of A's changes sets B's count to 2, so id 2 lands as
    // well. Changes pulled in this way may hold renames with a third folder, hence the repeat.
    std::map<int, std::size_t> need = {{folder, count}};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [f, n] : std::map<int, std::size_t>(need)) {
            const std::vector<NameChange>& list = pending_[f];
            for (std::size_t i = 0; i < n && i < list.size(); ++i)
                for (const auto& [g, other] : pending_)
                    for (std::size_t j = 0; j < other.size(); ++j)
                        if (g != f && other[j].id == list[i].id && need[g] < j + 1) {
                            need[g] = j + 1;
                            grew = true;
                        }
        }
    }
    std::vector<NameChange> landed;
    for (const auto& [f, n] : need) {
        std::vector<NameChange>& list = pending_[f];
        const std::size_t taken = std::min(n, list.size());
        landed.insert(landed.end(), list.begin(), list.begin() + static_cast<std::ptrdiff_t>(taken));
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    // Ids grow in the order of the run, so changes to one name are applied in that order and the
    // last one stands.
    std::stable_sort(landed.begin(), landed.end(), [](const NameChange& a, const NameChange& b) { return a.id < b.id; });
    for (const NameChange& half : landed) ApplyHalf(durable_, half.folder, half.name, half.node);
}

void PowerCutModel::LandAll() {
    durable_ = current_;
    pending_.clear();
}

// After a flush the current bytes are the base, no piece is open and the current size is the only
// one left to choose.
void PowerCutModel::FlushData(File& file) {
    file.onDisk = file.current;
    file.pending.clear();
    file.sizes = {file.current.size()};
}

// Places the path in the current tree, then updates current state and records what is still
// unflushed. Operations must come in the order of the run, since each path is looked up in the
// tree that the earlier ones left.
void PowerCutModel::Apply(const Operation& op, int /*step*/) {
    int folder = -1;
    std::string name;
    const int node = op.kind == 'F' ? -1 : Resolve(op.path, &folder, &name);
    const bool inside = op.path == root_ || op.path.rfind(root_ + "/", 0) == 0;
    // known and file point into vectors that the C, D and K cases append to, so those cases must
    // not use them after that.
    const Node* known = node >= 0 ? &nodes_[static_cast<std::size_t>(node)] : nullptr;
    File* file = known && known->file >= 0 ? &files_[static_cast<std::size_t>(known->file)] : nullptr;
    // An operation wholly outside root is dropped without a trace. One that names a path under
    // root which the model does not know is kept for Unplaced, and so is a rename from outside
    // into root.
    const auto unplaced = [&] {
        if (inside || (op.kind == 'M' && op.to.rfind(root_ + "/", 0) == 0)) unplaced_.push_back(op.Text());
    };
    switch (op.kind) {
        case 'W':
            if (!file) return unplaced();
            Write(file->current, op.offset, op.bytes);
            // Cuts the write at multiples of kSector in the file, not from its own start. A write
            // of 600 bytes at offset 500 gives pieces 500-512, 512-1024 and 1024-1100, which can
            // land separately.
            for (std::uint64_t at = op.offset; at < op.offset + op.size;) {
                const std::uint64_t end = std::min(op.offset + op.size, (at / kSector + 1) * kSector);
                file->pending.push_back({at, Bytes(op.bytes.begin() + static_cast<std::ptrdiff_t>(at - op.offset),
                                                   op.bytes.begin() + static_cast<std::ptrdiff_t>(end - op.offset))});
                at = end;
            }
            file->sizes.push_back(file->current.size());
            return;
        case 'T':
            if (!file) return unplaced();
            file->current.resize(op.size);
            file->sizes.push_back(op.size);
            return;
        case 'S':
        case 'Y':
            // Flushing a file lands its bytes but not its name, which waits for a flush of its
            // folder. Flushing a folder lands its name changes but no file's bytes.
            if (file) FlushData(*file);
            else if (known && known->kind == DiskEntry::kFolder) Land(node, pending_[node].size());
            else unplaced();
            return;
        case 'F':
            LandAll();
            for (File& each : files_) FlushData(each);
            return;
        case 'C':
        case 'D':
        case 'K': {
            const std::string& path = op.kind == 'K' ? op.to : op.path;
            // K is looked up by to, as its path is only the link's target and may lead anywhere.
            // This replaces the folder and name found at the top of Apply.
            const int at = Resolve(path, &folder, &name);
            if (folder < 0) {
                if (path.rfind(root_ + "/", 0) == 0) unplaced_.push_back(op.Text());
                return;
            }
            (void)at;
            Node made{op.kind == 'C' ? DiskEntry::kFile : op.kind == 'D' ? DiskEntry::kFolder : DiskEntry::kLink, -1, {}};
            if (op.kind == 'C') {
                made.file = static_cast<int>(files_.size());
                files_.push_back({{}, {}, {}, {0}});
            }
            if (op.kind == 'K') made.target = op.path;
            nodes_.push_back(made);
            const int id = static_cast<int>(nodes_.size()) - 1;
            if (op.kind == 'D') {
                // The new folder is an empty folder in both trees at once, which puts nothing on
                // the disk by itself: Materialize reaches it only once its name in the parent has
                // landed.
                current_[id];
                durable_[id];
            }
            Change(changes_++, {{folder, name, id, 0}});
            return;
        }
        case 'U':
        case 'R':
            if (node < 0) return unplaced();
            // Only the name goes. The node and its file stay in their vectors, because durable_
            // may still name them and other entries hold indexes into those vectors.
            Change(changes_++, {{folder, name, -1, 0}});
            return;
        case 'M':
        case 'L': {
            int toFolder = -1;
            std::string toName;
            Resolve(op.to, &toFolder, &toName);
            if (node < 0) return unplaced();
            std::vector<NameChange> halves;
            // The old name goes first, then the new one comes, both under one id. A rename to a
            // place outside root has only the removal; a link (L) has only the addition, so two
            // names share one node and its bytes.
            if (op.kind == 'M') halves.push_back({folder, name, -1, 0});
            if (toFolder >= 0) halves.push_back({toFolder, toName, node, 0});
            else if (op.to.rfind(root_ + "/", 0) == 0) unplaced_.push_back(op.Text());
            Change(changes_++, halves);
            return;
        }
        default:
            return;
    }
}

DiskState PowerCutModel::Materialize(const Names& names, const std::vector<std::vector<bool>>& pieces,
                                     const std::vector<std::size_t>& sizes) const {
    // Builds a disk from one choice: names is the tree, pieces[f][i] says whether piece i of file
    // f landed, and sizes[f] is an index into that file's sizes, not a size. Only what can be
    // reached from root appears.
    DiskState state;
    std::set<int> visited;
    const std::function<void(int, const std::string&)> walk = [&](int folder, const std::string& path) {
        if (!visited.insert(folder).second) return;  // a folder moved into its own child by a partial state
        const auto entries = names.find(folder);
        if (entries == names.end()) return;
        for (const auto& [name, id] : entries->second) {
            const Node& node = nodes_[static_cast<std::size_t>(id)];
            const std::string at = path + "/" + name;
            DiskEntry entry{node.kind, {}};
            if (node.kind == DiskEntry::kFile) {
                const std::size_t f = static_cast<std::size_t>(node.file);
                const File& file = files_[f];
                entry.bytes = file.onDisk;
                for (std::size_t i = 0; i < file.pending.size(); ++i)
                    if (pieces[f][i]) Write(entry.bytes, file.pending[i].offset, file.pending[i].bytes);
                // The size is applied last and cuts or pads with zeros. An empty file given one
                // write of 600 bytes has pieces of 512 and 88 bytes and sizes 0 and 600: with only
                // the second piece and size 600 it is 512 zeros and then data, with size 0 it is
                // empty.
                entry.bytes.resize(file.sizes[sizes[f]]);
            } else if (node.kind == DiskEntry::kLink) {
                entry.bytes = BytesOfText(node.target);
            }
            state[at] = entry;
            if (node.kind == DiskEntry::kFolder) walk(id, at);
        }
    };
    walk(0, root_);
    return state;
}

// A folder's path relative to root as the program last saw it, for a state's description.
std::string PowerCutModel::FolderName(int folder) const {
    // Builds the path from the folder upwards through its parents. The durable tree is tried
    // second, for a folder the program has removed while its name is still on the disk.
    for (const auto& [parent, entries] : current_)
        for (const auto& [name, id] : entries)
            if (id == folder) return (parent == 0 ? "" : FolderName(parent) + "/") + name;
    for (const auto& [parent, entries] : durable_)
        for (const auto& [name, id] : entries)
            if (id == folder) return (parent == 0 ? "" : FolderName(parent) + "/") + name;
    return folder == 0 ? "." : "(a removed folder)";
}

std::vector<PowerCutModel::State> PowerCutModel::States(std::mt19937& random, double allUpTo, int samples) const {
    // One choice per dimension: how many of each folder's changes landed, then each file's pieces and its size.
    std::vector<int> folders;
    // The number of choices per dimension. stateOf reads choice by position, so both must keep one
    // order: the folders, then for each file its pieces and after them its size.
    std::vector<std::size_t> options;
    // A product of all the choices: a folder with 2 pending changes and a file with 3 pieces and 2
    // sizes give 3 * 8 * 2 = 48. It is a double because many pieces would overflow an integer.
    double total = 1;
    for (const auto& [folder, list] : pending_)
        if (!list.empty()) {
            folders.push_back(folder);
            options.push_back(list.size() + 1);
            total *= static_cast<double>(list.size() + 1);
        }
    std::vector<std::size_t> lastSize(files_.size());
    std::vector<std::vector<bool>> allPieces(files_.size());
    for (std::size_t f = 0; f < files_.size(); ++f) {
        const File& file = files_[f];
        for (std::size_t i = 0; i < file.pending.size(); ++i) options.push_back(2);
        options.push_back(file.sizes.size());
        total *= std::pow(2.0, static_cast<double>(file.pending.size())) * static_cast<double>(file.sizes.size());
        lastSize[f] = file.sizes.size() - 1;
        allPieces[f].assign(file.pending.size(), true);
    }
    std::vector<State> states = {{Materialize(current_, allPieces, lastSize), "as a kill leaves it"}};

    const auto stateOf = [&](const std::vector<std::size_t>& choice) {
        std::map<int, std::size_t> prefix;
        for (std::size_t d = 0; d < folders.size(); ++d) prefix[folders[d]] = choice[d];
        // A rename lands whole: cut each folder's prefix before a rename whose other half did not land.
        for (bool cut = true; cut;) {
            // Cutting one folder's prefix can strand a rename shared with another, so this repeats
            // until nothing is cut; counts only shrink, so it ends. With ids 1, 3 pending in A and
            // 2, 3 in B, choosing 2 and 1 leaves B's half of 3 behind, and A is cut to 1.
            // Different choices can therefore give the same state.
            cut = false;
            for (auto& [folder, count] : prefix) {
                const std::vector<NameChange>& list = pending_.at(folder);
                for (std::size_t i = 0; i < count; ++i) {
                    bool whole = true;
                    for (const auto& [other, n] : prefix)
                        if (other != folder) {
                            const std::vector<NameChange>& theirs = pending_.at(other);
                            for (std::size_t j = n; j < theirs.size(); ++j) whole = whole && theirs[j].id != list[i].id;
                        }
                    if (!whole) {
                        count = i;
                        cut = true;
                        break;
                    }
                }
            }
        }
        std::vector<NameChange> landed;
        std::string what;
        for (const auto& [folder, count] : prefix) {
            const std::vector<NameChange>& list = pending_.at(folder);
            landed.insert(landed.end(), list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
            if (count < list.size())
                what += " " + FolderName(folder) + ": " + std::to_string(count) + " of " + std::to_string(list.size()) +
                        " name changes;";
        }
        std::stable_sort(landed.begin(), landed.end(), [](const NameChange& a, const NameChange& b) { return a.id < b.id; });
        // Starts from the flushed names and adds the chosen prefixes to a copy, so the model
        // itself stays as it was.
        Names names = durable_;
        for (const NameChange& half : landed) ApplyHalf(names, half.folder, half.name, half.node);
        std::vector<std::vector<bool>> pieces(files_.size());
        std::vector<std::size_t> sizes(files_.size());
        std::size_t d = folders.size();
        int torn = 0;
        for (std::size_t f = 0; f < files_.size(); ++f) {
            for (std::size_t i = 0; i < files_[f].pending.size(); ++i) {
                pieces[f].push_back(choice[d++] == 1);
                torn += !pieces[f].back();
            }
            sizes[f] = choice[d++];
            torn += sizes[f] != lastSize[f];
        }
        if (torn > 0) what += " " + std::to_string(torn) + " unflushed pieces or sizes of files not landed;";
        return State{Materialize(names, pieces, sizes), what.empty() ? "everything landed" : "a power cut:" + what};
    };

    // Counts through all choices like an odometer with the first digit fastest: options 3 and 2
    // give (0,0), (1,0), (2,0), (0,1), (1,1), (2,1). It ends when the carry runs past the last
    // digit, which with no dimensions is right after the first state.
    std::vector<std::size_t> choice(options.size(), 0);
    if (total <= allUpTo) {
        for (;;) {
            states.push_back(stateOf(choice));
            std::size_t d = 0;
            while (d < choice.size() && ++choice[d] == options[d]) choice[d++] = 0;
            if (d == choice.size()) break;
        }
        return states;
    }
    for (int sample = 0; sample < samples; ++sample) {
        // Each dimension is drawn by itself, and the same choice may come up twice.
        for (std::size_t d = 0; d < choice.size(); ++d) choice[d] = random() % options[d];
        states.push_back(stateOf(choice));
    }
    return states;
}

std::vector<std::map<std::string, Bytes>> CrashStates(const std::string& root, const std::map<std::string, Bytes>& before,
                                                      const std::vector<Operation>& operations) {
    DiskState disk;
    for (const auto& [path, bytes] : before) disk[path] = {DiskEntry::kFile, bytes};
    PowerCutModel model(root, disk);
    // The fixed seed gives the same samples on each run, so a failing state can be met again. One
    // generator serves all steps, so a change to an early step's draws shifts the later ones.
    std::mt19937 random(20261216);
    std::set<std::map<std::string, Bytes>> seen;
    std::vector<std::map<std::string, Bytes>> states;
    const auto keep = [&](const std::vector<PowerCutModel::State>& found) {
        for (const PowerCutModel::State& state : found) {
            std::map<std::string, Bytes> files;
            // Folders and links are left out before the comparison, so states that differ only in
            // those count as one.
            for (const auto& [path, entry] : state.disk)
                if (entry.kind == DiskEntry::kFile) files[path] = entry.bytes;
            if (seen.insert(files).second) states.push_back(std::move(files));
        }
    };
    // Covers a cut before the first operation; the loop then adds the states after each one.
    keep(model.States(random, 256, 64));
    for (std::size_t step = 0; step < operations.size(); ++step) {
        model.Apply(operations[step], static_cast<int>(step));
        keep(model.States(random, 256, 64));
    }
    return states;
}
