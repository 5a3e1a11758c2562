// backup/originals.cpp: the three runs the setup program and its uninstaller ask for.
#include "originals.h"

#include "backup_run.h"

// Each entry point builds a temporary BackupRun from its three arguments, calls the method of its
// own name on it and returns that call's status unchanged; the run object ends with the call.
int Recover(GameFiles& files, const BackupRequest& request, BackupReport& report) {
    return BackupRun(files, request, report).Recover();
}

int Stage(GameFiles& files, const BackupRequest& request, BackupReport& report) {
    return BackupRun(files, request, report).Stage();
}

int Install(GameFiles& files, const BackupRequest& request, BackupReport& report) {
    return BackupRun(files, request, report).Install();
}

int Restore(GameFiles& files, const BackupRequest& request, BackupReport& report) {
    return BackupRun(files, request, report).Restore();
}
