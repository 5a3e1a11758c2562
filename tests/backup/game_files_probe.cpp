// tests/backup/game_files_probe.cpp: one operation of the backup's POSIX file layer below a held folder, so a
// test can run it under the fault shim and plant a link between the layer's checks and its calls.
//   game_files_probe ROOT copy|move|remove|mkdir|replace|append|flush PATH [PATH2]
// Exits 0 when the operation reports success, 1 when it fails, 2 when the root cannot be held.
#include <string>

#include "game_files_posix.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    PosixGameFiles files;
    if (!files.HoldRoot(argv[1])) return 2;
    const std::string op = argv[2], path = argv[3], other = argc > 4 ? argv[4] : "";
    bool done = false;
    if (op == "copy") done = files.CopyFile(path, other);
    else if (op == "move") done = files.Move(path, other);
    else if (op == "remove") done = files.RemoveOne(path);
    else if (op == "mkdir") done = files.MakeFolder(path);
    else if (op == "replace") done = files.ReplaceFile(path, "replaced bytes");
    else if (op == "append") done = files.AppendFile(path, "appended bytes");
    else if (op == "flush") {
        files.FlushFolder(path);
        done = true;
    }
    else return 2;
    return done ? 0 : 1;
}
