/*
 * Runs a piece of work in a forked child and kills that child just before its nth counted write,
 * so that the parent can look at what a sudden end leaves in the files. The child registers an
 * SQLite VFS that hands its calls on to the default one and counts writes on the way. The counter
 * is shared with steps the work reports itself, and the parent reads the result from the child's
 * wait status.
 */
#include "support/KillingFiles.h"

#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

namespace killing {
namespace {

sqlite3_vfs* real = nullptr;
sqlite3_vfs vfs;
sqlite3_io_methods methods;
// With 3, two writes go through and the process dies before the third. Starting from 0 or less,
// the countdown moves away from zero and nothing is killed.
long writesLeft = 0;

// SQLite allocates szOsFile bytes per file: this header, then the default VFS's own file object
// right behind it. `base` must stay first, because SQLite's pointer is cast to File.
struct File {
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* of(sqlite3_file* file) {
    return reinterpret_cast<File*>(file);
}

int close(sqlite3_file* f) {
    return of(f)->real()->pMethods->xClose(of(f)->real());
}
int read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return of(f)->real()->pMethods->xRead(of(f)->real(), data, amount, offset);
}
// SIGKILL can't be caught, so no destructor, rollback or buffer flush runs.
void countWrite() {
    if (--writesLeft == 0) {
        ::kill(::getpid(), SIGKILL);
    }
}

int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    // Counted before the write is handed on, so the fatal one never reaches the file.
    countWrite();
    return of(f)->real()->pMethods->xWrite(of(f)->real(), data, amount, offset);
}
int truncate(sqlite3_file* f, sqlite3_int64 size) {
    return of(f)->real()->pMethods->xTruncate(of(f)->real(), size);
}
// Nothing is flushed: data already written stays in the kernel when only the process dies.
int sync(sqlite3_file*, int) {
    return SQLITE_OK;
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return of(f)->real()->pMethods->xFileSize(of(f)->real(), size);
}
int lock(sqlite3_file* f, int level) {
    return of(f)->real()->pMethods->xLock(of(f)->real(), level);
}
int unlock(sqlite3_file* f, int level) {
    return of(f)->real()->pMethods->xUnlock(of(f)->real(), level);
}
int checkReserved(sqlite3_file* f, int* out) {
    return of(f)->real()->pMethods->xCheckReservedLock(of(f)->real(), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    return of(f)->real()->pMethods->xFileControl(of(f)->real(), op, arg);
}
int sectorSize(sqlite3_file* f) {
    return of(f)->real()->pMethods->xSectorSize(of(f)->real());
}
int characteristics(sqlite3_file* f) {
    return of(f)->real()->pMethods->xDeviceCharacteristics(of(f)->real());
}
int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return of(f)->real()->pMethods->xShmMap(of(f)->real(), region, size, extend, out);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return of(f)->real()->pMethods->xShmLock(of(f)->real(), offset, n, flags);
}
void shmBarrier(sqlite3_file* f) {
    of(f)->real()->pMethods->xShmBarrier(of(f)->real());
}
int shmUnmap(sqlite3_file* f, int deleteFlag) {
    return of(f)->real()->pMethods->xShmUnmap(of(f)->real(), deleteFlag);
}
int fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return of(f)->real()->pMethods->xFetch(of(f)->real(), offset, amount, out);
}
int unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return of(f)->real()->pMethods->xUnfetch(of(f)->real(), offset, page);
}

int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* shim = of(file);
    // SQLite calls xClose after a failed open too if pMethods is set, so it is set only when the
    // real file has methods to forward to.
    shim->base.pMethods = nullptr;
    const int rc = real->xOpen(real, name, shim->real(), flags, outFlags);
    if (shim->real()->pMethods != nullptr) {
        shim->base.pMethods = &methods;
    }
    return rc;
}

} // namespace

void install(long n) {
    writesLeft = n;
    // A second call only resets the count. Looking up the default again would find this VFS
    // itself, and open() would call itself without end.
    if (real != nullptr) {
        return;
    }
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "qv-killing";
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.xOpen = open;
    vfs.pNext = nullptr;
    methods = {
        3,        close,         read,        write,      truncate,        sync,   fileSize, lock,
        unlock,   checkReserved, fileControl, sectorSize, characteristics, shmMap, shmLock,  shmBarrier,
        shmUnmap, fetch,         unfetch};
    // Registered as the default, so it serves connections opened from now on without a VFS name.
    sqlite3_vfs_register(&vfs, 1);
}

void countStep() {
    countWrite();
}

} // namespace killing

// For work with five counted writes, n from 1 to 5 gives Killed and 6 gives Finished.
Outcome runChild(long n, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        killing::install(n);
        work();
        ::_exit(0);
    }
    int status = 0;
    // Tries again when a signal interrupts the wait.
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        return Outcome::Killed;
    }
    // A nonzero exit code or another signal, such as an abort, is Failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::Finished : Outcome::Failed;
}

} // namespace qv::test
