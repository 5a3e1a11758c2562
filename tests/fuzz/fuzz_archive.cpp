// tests/fuzz/fuzz_archive.cpp: archive checking, group mode and extraction on arbitrary archive bytes.
// An input either is refused and left byte for byte as it was, or is patched so that every replaced
// record points at the file's bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive_builder.h"
#include "erf.h"
#include "group.h"

namespace fs = std::filesystem;

namespace {

std::string scratch;
std::FILE* sink;

void SetUp() {
    // tmpfs when there is one: each run writes the archive and flushes it to the device.
    std::string pattern = (fs::exists("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string()) +
                          "/fuzz-archive-XXXXXX";
    scratch = ::mkdtemp(pattern.data());
    fs::create_directories(scratch + "/fonts/sub");
    for (const char* name : {"a", "b", "A", "fnt", "AAAAAAAAAAAAAAAA", "\x01", "empty"})
        WriteFileBytes(scratch + "/fonts/" + name, std::string(name) == "empty" ? Bytes{} : BytesOf(name));
    sink = std::fopen("/dev/null", "w");
    // Extraction waits for a key when a file exists and input is a console; a fuzzer must never wait.
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    std::atexit([] { fs::remove_all(scratch); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (scratch.empty()) SetUp();
    const Bytes input(data, data + size);
    if (size >= kHeaderSize) CheckLayout(ReadLayout(data), size);

    const std::string archive = scratch + "/game.erf";
    WriteFileBytes(archive, input);
    if (!GroupFiles(archive, scratch + "/fonts/", sink)) {
        if (ReadFileBytes(archive) != input) std::abort();  // a refused archive must be left as it was
    } else {
        const Bytes patched = ReadFileBytes(archive);
        if (patched.size() < input.size()) std::abort();
        // Bytes past the directory block never change; appended bytes only follow the old end.
        const DirectoryLayout layout = ReadLayout(input.data());
        if (!std::equal(input.begin() + layout.BlockSize(), input.end(), patched.begin() + layout.BlockSize()))
            std::abort();
    }

    WriteFileBytes(archive, input);
    ExtractFiles(archive, scratch + "/out/x/", sink);
    fs::remove_all(scratch + "/out");
    return 0;
}
