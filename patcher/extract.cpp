// patcher/extract.cpp
#include "extract.h"

#include <vector>

#include "archive.h"
#include "copy.h"

namespace {

// An entry's bytes are written under a name of this form first, and take the entry's name only once they are
// all on the device, so no interrupted run leaves a file of that name short or empty. Longer than any entry's
// name can be, so the files that a run removes are never the ones it made.
constexpr char kPartPrefix[] = "~pakmendi-";
constexpr std::size_t kPartPrefixLength = sizeof kPartPrefix - 1;
constexpr std::size_t kPartDigits = 8;

std::string PartName(std::uint32_t index) {
    static const char kHex[] = "0123456789abcdef";
    std::string name(kPartPrefix);
    for (int shift = 28; shift >= 0; shift -= 4) name += kHex[index >> shift & 0xF];
    return name;
}

bool IsPartName(const std::string& name) {
    if (name.size() != kPartPrefixLength + kPartDigits || name.compare(0, kPartPrefixLength, kPartPrefix) != 0)
        return false;
    for (std::size_t i = kPartPrefixLength; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// What an interrupted run left in the folder.
void RemoveParts(const std::string& folderPath) {
    std::vector<std::string> names;
    if (os::ListFolder(folderPath, names) != Status::kOk) return;
    for (const std::string& name : names)
        if (IsPartName(name)) os::RemoveFile(folderPath + name);
}

class Extraction {
public:
    Extraction(Archive& archive, const std::string& folderPath, Reporter& reporter)
        : archive_(archive), folderPath_(folderPath), reporter_(reporter),
          outcome_(archive.Directory().EntryCount(), Status::kOk) {}

    void Run() {
        for (std::uint32_t index = 0; index < EntryCount(); ++index)
            if (!IsSkippedName(Name(index))) outcome_[index] = WritePart(index);
        if (writtenParts_ != 0 && os::kFlushesFileSystems && !os::FlushFileSystem(folderPath_)) {
            for (std::uint32_t index = 0; index < EntryCount(); ++index) {
                if (IsSkippedName(Name(index)) || outcome_[index] != Status::kOk) continue;
                os::RemoveFile(folderPath_ + PartName(index));
                outcome_[index] = Status::kCantWrite;
            }
        }
        for (std::uint32_t index = 0; index < EntryCount(); ++index)
            if (!IsSkippedName(Name(index))) Finish(index);
    }

private:
    std::uint32_t EntryCount() const { return archive_.Directory().EntryCount(); }
    std::string_view Name(std::uint32_t index) const { return archive_.Directory().Name(index); }
    std::string PathOf(std::uint32_t index) const { return os::JoinName(folderPath_, std::string(Name(index))); }

    // The entry's bytes in a file of their own, not yet under the entry's name: kOk, or why not.
    Status WritePart(std::uint32_t index) {
        const std::string path = PathOf(index);
        if (!os::FitsMaxPath(path)) return Status::kPathTooLong;
        if (!foldersMade_) {
            os::CreateFolders(folderPath_);
            RemoveParts(folderPath_);
            foldersMade_ = true;
        }
        const LocationEntry location = archive_.Directory().Location(index);
        if (std::uint64_t{location.offset} + location.size > archive_.SizeAsFound()) return Status::kEntryOutside;
        if (os::IsRegularFile(path)) return Status::kExists;
        const std::string partPath = folderPath_ + PartName(index);
        os::File file = os::CreateNewFile(partPath);
        if (!file.IsOpen()) return Status::kCantCreate;
        const Status copied = buffer_.Copy(archive_.File(), location.offset, file, 0, location.size);
        const bool flushed = copied == Status::kOk && (os::kFlushesFileSystems || file.FlushToDevice());
        if (!file.Close() || !flushed) {
            os::RemoveFile(partPath);
            return Status::kCantWrite;
        }
        ++writtenParts_;
        return Status::kOk;
    }

    // Gives a written entry its name, unless something has taken it meanwhile, and tells how it went.
    void Finish(std::uint32_t index) {
        const std::string path = PathOf(index);
        Status status = outcome_[index];
        if (status == Status::kOk && !os::MoveToFreeName(folderPath_ + PartName(index), path)) {
            os::RemoveFile(folderPath_ + PartName(index));
            // A file of the name that appeared meanwhile is left alone, as one found before.
            status = os::IsRegularFile(path) ? Status::kExists : Status::kCantCreate;
        }
        if (status == Status::kOk)
            reporter_.FileDone(path);
        else if (status == Status::kEntryOutside)
            reporter_.Skipped({status, About::kEntry, std::string(Name(index)), archive_.Path()});
        else
            reporter_.Skipped({status, About::kFile, path, {}});
    }

    Archive& archive_;
    const std::string& folderPath_;
    Reporter& reporter_;
    CopyBuffer buffer_;
    std::vector<Status> outcome_;  // per entry, from writing its part
    std::uint32_t writtenParts_ = 0;
    bool foldersMade_ = false;
};

}  // namespace

bool ExtractFiles(const std::string& archivePath, const std::string& folderPath, Reporter& reporter) {
    Archive archive;
    if (!OpenArchiveForRun(archivePath, ArchiveAccess::kRead, archive, reporter)) return false;
    Extraction(archive, folderPath, reporter).Run();
    return true;
}
