// tests/support/test_files.h: the files a test lays out: replacement files and their contents. Archives and
// whole-file reads and writes come from tools/archive_builder.h, which the sample maker shares.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "archive_builder.h"

// size bytes that begin with label, so a copy in the wrong place shows whose it is.
inline Bytes Data(const std::string& label, std::size_t size) {
    Bytes bytes = BytesOf(label);
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 13 + 1));
    bytes.resize(size);
    return bytes;
}

// Writes each file into folder, making the folder, and any folder a name holds, first.
inline void WriteFiles(const std::string& folder, const std::map<std::string, Bytes>& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
        ASSERT_TRUE(WriteFileBytes(folder + "/" + name, bytes)) << name;
    }
}
