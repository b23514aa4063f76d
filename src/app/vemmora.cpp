/*
 * Hands the arguments to runBackupProgram and returns its result as the exit code.
 */
#include "gui/backup/BackupProgram.h"

int main(int argc, char** argv) {
    return qv::gui::runBackupProgram(argc, argv);
}
