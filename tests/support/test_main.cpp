// tests/support/test_main.cpp: main of the process-level test programs.
//   TESTS --program=PATH [--patcher=PATH] [--launcher=PATH] [--drive-c=PATH] [--artifacts=PATH] [--game=PATH]
//         [--code-page=N] [--failing-program=PATH] [--probe=PATH] [--release=PATH] [--backup=PATH]
// With a launcher (Wine) the programs are taken for a Windows build.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "process.h"
#include "target.h"

namespace {

ProgramTarget target;

// A failed case shows how each program it ran ended, and what they wrote to standard error.
class ChildLogPrinter : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ClearChildLog(); }
    void OnTestEnd(const testing::TestInfo& info) override {
        if (info.result()->Failed() && !ChildLog().empty()) std::fputs(ChildLog().c_str(), stdout);
    }
};

}  // namespace

const ProgramTarget& Target() { return target; }

std::string ProgramTarget::Show(const std::string& hostPath) const {
    if (!windows) return hostPath;
    std::string shown = "Z:" + hostPath;
    for (char& c : shown)
        if (c == '/') c = '\\';
    return shown;
}

std::vector<std::string> ProgramTarget::Command(const std::vector<std::string>& args) const {
    std::vector<std::string> command = launcher;
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

std::string ProgramTarget::Text(const std::string& lines) const {
    if (!windows) return lines;
    std::string text;
    for (char c : lines) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--program=", 10) == 0) target.program = argv[i] + 10;
        if (std::strncmp(argv[i], "--patcher=", 10) == 0) target.patcher = argv[i] + 10;
        if (std::strncmp(argv[i], "--drive-c=", 10) == 0) target.driveC = argv[i] + 10;
        if (std::strncmp(argv[i], "--artifacts=", 12) == 0) target.artifacts = argv[i] + 12;
        if (std::strncmp(argv[i], "--game=", 7) == 0) target.game = argv[i] + 7;
        if (std::strncmp(argv[i], "--failing-program=", 18) == 0) target.failingProgram = argv[i] + 18;
        if (std::strncmp(argv[i], "--probe=", 8) == 0) target.probe = argv[i] + 8;
        if (std::strncmp(argv[i], "--release=", 10) == 0) target.release = argv[i] + 10;
        if (std::strncmp(argv[i], "--backup=", 9) == 0) target.backup = argv[i] + 9;
        if (std::strncmp(argv[i], "--code-page=", 12) == 0) target.codePage = std::atoi(argv[i] + 12);
        if (std::strncmp(argv[i], "--launcher=", 11) == 0) {
            target.launcher.push_back(std::filesystem::absolute(argv[i] + 11).string());
            target.windows = true;
        }
    }
    testing::UnitTest::GetInstance()->listeners().Append(new ChildLogPrinter);
    // Listing needs no program: CTest lists the cases at build time, before any program is given.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (target.program.empty()) {
        std::fputs("usage: TESTS --program=PATH [--patcher=PATH] [--launcher=PATH]\n", stderr);
        return 2;
    }
    // Tests run the programs from other folders.
    target.program = std::filesystem::absolute(target.program).string();
    if (!target.patcher.empty()) target.patcher = std::filesystem::absolute(target.patcher).string();
    for (std::string* path : {&target.game, &target.failingProgram, &target.probe, &target.release, &target.backup})
        if (!path->empty()) *path = std::filesystem::absolute(*path).string();
    return RUN_ALL_TESTS();
}
