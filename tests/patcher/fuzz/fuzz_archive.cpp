// tests/patcher/fuzz/fuzz_archive.cpp: archive checking, group mode and extraction on arbitrary archive bytes.
// An input either is refused and left byte for byte as it was, or is patched so that every replaced
// record points at the file's bytes.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "ascii_case.h"
#include "le.h"
#include "archive_builder.h"
#include "archive.h"
#include "extract.h"
#include "group.h"

namespace fs = std::filesystem;

namespace {

std::string scratch;
// The replacement files by folded name. Files whose names differ only in letter case hold the same bytes,
// so the check need not know which of them a lookup picks.
std::map<std::string, Bytes> fonts;

// Checks the reports as it goes: a run tells of at most one failure besides a failed or unflushed restore.
class CheckingReporter : public Reporter {
public:
    void FileDone(const std::string& path) override {
        if (path.empty() || failures_ != 0) std::abort();
    }
    void Skipped(const Problem& problem) override {
        if (problem.path.empty() || failures_ != 0) std::abort();
    }
    void Failed(const Problem& problem) override {
        const bool undo = problem.status == Status::kCantRestore || problem.status == Status::kNeedsRunAgain;
        if (problem.path.empty() || (failures_ != 0 && !undo)) std::abort();
        ++failures_;
    }
    int Failures() const { return failures_; }

private:
    int failures_ = 0;
};

void SetUp() {
    // tmpfs when there is one: each run writes the archive and flushes it to the device.
    std::string pattern = (fs::exists("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string()) +
                          "/fuzz-archive-XXXXXX";
    scratch = ::mkdtemp(pattern.data());
    fs::create_directories(scratch + "/fonts/sub");
    for (const char* name : {"a", "A", "b", "fnt", "AAAAAAAAAAAAAAAA", "\x01", "empty"}) {
        const Bytes bytes = std::string(name) == "empty" ? Bytes{} : BytesOf(FoldAsciiCase(name) + " data");
        WriteFileBytes(scratch + "/fonts/" + name, bytes);
        fonts[FoldAsciiCase(name)] = bytes;
    }
    std::atexit([] { fs::remove_all(scratch); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (scratch.empty()) SetUp();
    const Bytes input(data, data + size);
    if (size >= kHeaderSize) CheckLayout(ReadLayout(data), size);

    const std::string archive = scratch + "/game.erf";
    WriteFileBytes(archive, input);
    {
        // The session alone, for reading.
        Archive session;
        const char* reason = nullptr;
        const Status status = OpenArchive(archive, ArchiveAccess::kRead, session, &reason);
        if ((status == Status::kBroken) != (reason != nullptr)) std::abort();
        if (status == Status::kOk && (session.SizeAsFound() != size ||
                                              session.Directory().BlockSize() > size))
            std::abort();
    }
    CheckingReporter groupReport;
    const bool grouped = GroupFiles(archive, scratch + "/fonts/", groupReport);
    if (grouped != (groupReport.Failures() == 0)) std::abort();
    if (!grouped) {
        if (ReadFileBytes(archive) != input) std::abort();  // a refused archive must be left as it was
    } else {
        const Bytes patched = ReadFileBytes(archive);
        if (patched.size() < input.size()) std::abort();
        // Bytes past the directory block never change; appended bytes only follow the old end.
        const DirectoryLayout layout = ReadLayout(input.data());
        const std::size_t blockEnd = static_cast<std::size_t>(layout.BlockSize());
        if (!std::equal(input.begin() + blockEnd, input.end(), patched.begin() + blockEnd)) std::abort();
        // Outside the location table, the block is as it was: the header and every name, wherever they lie.
        const std::size_t locationsAt = layout.locationTableOffset;
        if (!std::equal(input.begin(), input.begin() + locationsAt, patched.begin())) std::abort();
        // Every changed record points at appended bytes that are a copy of the file found for its name.
        for (std::uint32_t i = 0; i < layout.entryCount; ++i) {
            const std::size_t at = locationsAt + std::size_t{kLocationRecordSize} * i;
            if (std::equal(input.begin() + at, input.begin() + at + 8, patched.begin() + at)) continue;
            const std::uint64_t offset = LoadLe32(&patched[at]), length = LoadLe32(&patched[at + 4]);
            if (offset < input.size() || offset + length > patched.size()) std::abort();
            const char* nameAt = reinterpret_cast<const char*>(&input[layout.nameTableOffset + kNameRecordSize * i]);
            const std::string name(nameAt, strnlen(nameAt, kNameSize));
            const auto file = fonts.find(FoldAsciiCase(name));
            if (file == fonts.end() || !std::equal(file->second.begin(), file->second.end(), patched.begin() + offset) ||
                file->second.size() != length)
                std::abort();
        }
    }

    WriteFileBytes(archive, input);
    CheckingReporter extractReport;
    if (ExtractFiles(archive, scratch + "/out/x/", extractReport) != (extractReport.Failures() == 0)) std::abort();
    fs::remove_all(scratch + "/out");
    return 0;
}
