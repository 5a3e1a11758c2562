// tests/support/folder_snapshot.h: a folder's whole content as a map, links as links (never entered), for
// tests that compare a folder before and after a run, the folder outside a game among them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "file_tree.h"
#include "test_files.h"

// A folder's content with links as links: "path -> target" for a link, not entered.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot Snap(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    Snapshot snapshot;
    std::error_code error;
    const fs::file_status rootStatus = fs::symlink_status(root, error);
    if (!fs::exists(rootStatus)) return snapshot;
    if (!fs::is_directory(rootStatus) || fs::is_symlink(rootStatus)) {
        const Bytes bytes = fs::is_symlink(rootStatus) ? BytesOf("-> " + fs::read_symlink(root).string())
                                                       : ReadFileBytes(root.string());
        snapshot[""] = std::string(bytes.begin(), bytes.end());
        return snapshot;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        const fs::file_status status = fs::symlink_status(it->path());
        if (fs::is_symlink(status)) {
            snapshot[relative] = "-> " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(status)) {
            snapshot[relative + "/"] = "";
        } else {
            const Bytes bytes = ReadFileBytes(it->path().string());
            snapshot[relative] = std::string(bytes.begin(), bytes.end());
        }
    }
    return snapshot;
}

#define EXPECT_SAME(now, expected) EXPECT_TRUE((now) == (expected)) << TreeDifferences((now), (expected))
