// tests/patcher/unit/path_test.cpp: lexical resolution of command-line paths on POSIX hosts.
#include <gtest/gtest.h>

#include "path.h"

namespace {

// Checks that LexicalFullPath joins a base and a path purely as text: empty parts, "." and ".."
// are resolved without asking whether anything exists, ".." stops at the root, and an absolute
// path replaces the base.
TEST(LexicalFullPath, JoinsAndNormalisesWithoutTheFileSystem) {
    const struct {
        const char* base;
        // "../x" simply drops the last component of the base, even if that were a link.
        const char* path;
        const char* full;
    } cases[] = {
        {"/home/u", "game.erf", "/home/u/game.erf"},
        {"/home/u", "", "/home/u"},
        {"/home/u", ".", "/home/u"},
        {"/home/u", "..", "/home"},
        {"/home/u", "../../../..", "/"},
        {"/home/u", "a//b/./c/", "/home/u/a/b/c"},
        {"/home/u", "a/../b", "/home/u/b"},
        {"/home/u", "/abs//x/../y", "/abs/y"},
        {"/", "fonts", "/fonts"},
        {"/", "", "/"},
        {"/home/u", "...", "/home/u/..."},
        {"/home/u", "a\\b", "/home/u/a\\b"},  // a backslash is part of a name here
        {"/link/to/elsewhere", "../x", "/link/to/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(LexicalFullPath(c.base, c.path), c.full) << c.base << " + " << c.path;
}

}  // namespace
