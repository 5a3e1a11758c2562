// patcher/path.cpp
#include "path.h"

#include <filesystem>

std::string LexicalFullPath(const std::string& base, const std::string& path) {
    std::string full = (std::filesystem::path(base) / path).lexically_normal().string();
    // "dir/" and "dir/." name dir itself; only the root keeps its separator.
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    return full;
}
