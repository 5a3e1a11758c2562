// tests/support/file_tree.h: a folder's content as one value, relative path -> bytes, to write a fixture in one
// expression and to compare a folder byte for byte before and after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "archive_builder.h"

using FileTree = std::map<std::string, Bytes>;  // path relative to a folder -> content; folders end in '/'

// Every entry under root; a link is read as what it points to, and a link to a folder is not entered.
inline FileTree ReadTree(const std::filesystem::path& root) {
    FileTree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
        tree[relative + (entry.is_directory() ? "/" : "")] = entry.is_directory() ? Bytes{} : ReadFileBytes(entry.path());
    }
    return tree;
}

// Writes each file under root, making root and the folders a name holds; a name ending in '/' makes an empty
// folder.
inline void WriteTree(const std::filesystem::path& root, const FileTree& tree) {
    std::filesystem::create_directories(root);
    for (const auto& [relative, bytes] : tree) {
        if (!relative.empty() && relative.back() == '/') {
            std::filesystem::create_directories(root / relative);
            continue;
        }
        std::filesystem::create_directories((root / relative).parent_path());
        ASSERT_TRUE(WriteFileBytes((root / relative).string(), bytes)) << relative;
    }
}

// Names of what differs between two trees (path -> content, of any kind), for a failure's message.
template <typename Tree>
std::string TreeDifferences(const Tree& now, const Tree& expected) {
    std::string text;
    for (const auto& [name, content] : now) {
        const auto other = expected.find(name);
        if (other == expected.end()) text += "  extra " + name + "\n";
        else if (other->second != content) text += "  changed " + name + "\n";
    }
    for (const auto& [name, content] : expected)
        if (!now.count(name)) text += "  missing " + name + "\n";
    return text;
}

inline std::size_t TotalSize(const FileTree& tree) {
    std::size_t total = 0;
    for (const auto& [name, bytes] : tree) total += bytes.size();
    return total;
}
