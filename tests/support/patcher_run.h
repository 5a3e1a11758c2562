// tests/support/patcher_run.h: running the patcher as a process, and what a run must do; shared by the
// process-level tests and the game-folder tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "le.h"
#include "archive_builder.h"
#include "process.h"
#include "target.h"
#include "temp_dir.h"
#include "test_files.h"

namespace fs = std::filesystem;

inline constexpr int kFailure = 255;  // exit status -1, as both Linux and Windows hand it to a parent here

inline const std::string kUsage =
    "Usage: pakmend.exe [option] dpk_file extract_path\nOption:\n/e - expand files\n/p - group files\n";

// {dir} is the scratch folder as the program shows it, {/} its separator.
inline std::string Expand(std::string text, const TempDir& dir) {
    const std::map<std::string, std::string> words = {{"{dir}", Target().Show(dir.Path().string())},
                                                      {"{/}", std::string(1, Target().Separator())}};
    for (const auto& [word, value] : words)
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + value.size()))
            text.replace(at, word.size(), value);
    return text;
}

inline RunResult Pakmendi(const TempDir& dir, const std::vector<std::string>& args, RunOptions options = {}) {
    options.workingDir = dir.Path().string();
    return RunProcess(Target().Command(args), options);
}

// The program started through env, with VARIABLE=VALUE words set for it (LD_PRELOAD and what the library it
// loads reads).
inline RunResult PakmendiWithEnvironment(const TempDir& dir, const std::vector<std::string>& args,
                                         const std::vector<std::string>& words) {
    std::vector<std::string> command = {"/usr/bin/env"};
    command.insert(command.end(), words.begin(), words.end());
    const std::vector<std::string> program = Target().Command(args);
    command.insert(command.end(), program.begin(), program.end());
    RunOptions options;
    options.workingDir = dir.Path().string();
    return RunProcess(command, options);
}

inline std::vector<ArchiveEntry> Entries(const std::vector<std::string>& names) {
    std::vector<ArchiveEntry> entries;
    for (const std::string& name : names) entries.push_back({name, Data("old " + name, 40 + name.size())});
    return entries;
}

struct Expected {
    Bytes archive;
    std::string out;
};

// What one group run must do, worked out from the fixture: each entry with a file of its exact name gets
// that file appended at the end, in table order, and its location record pointed at it.
inline Expected ExpectGroup(const Bytes& before, const ArchiveMap& map, const std::vector<ArchiveEntry>& entries,
                     const std::map<std::string, Bytes>& files, const std::string& shownFolder) {
    Expected expected{before, ""};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name = entries[i].name.substr(0, 16);
        if (name.empty() || name.find_first_of("/\\") != std::string::npos) continue;
        const auto file = files.find(name);
        if (file == files.end()) continue;
        StoreLe32(&expected.archive[map.LocationRecordAt(i)], static_cast<std::uint32_t>(expected.archive.size()));
        StoreLe32(&expected.archive[map.LocationRecordAt(i) + 4], static_cast<std::uint32_t>(file->second.size()));
        expected.archive.insert(expected.archive.end(), file->second.begin(), file->second.end());
        expected.out += shownFolder + name + "\n";
    }
    return expected;
}

