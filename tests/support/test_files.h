// tests/support/test_files.h: the files a test lays out: replacement files and their contents. Archives and
// whole-file reads and writes come from tools/archive_builder.h, which the sample maker shares.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "archive_builder.h"
#include "file_tree.h"  // WriteTree lays the files out

// size bytes that begin with label, so a copy in the wrong place shows whose it is.
inline Bytes Data(const std::string& label, std::size_t size) {
    Bytes bytes = BytesOf(label);
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 13 + 1));
    bytes.resize(size);
    return bytes;
}
