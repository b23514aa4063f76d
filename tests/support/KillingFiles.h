#pragma once

#include <functional>

namespace qv::test {

// A file system layer under SQLite that ends the process with SIGKILL just before its n-th write to
// any file: every write that was done is in the files, as after a real kill, and none after it. A
// killed process leaves the system's cache behind, so syncing the files would add nothing but time.
namespace killing {

// Makes the layer the default of this process, ending it before write number `n` (never for 0).
void install(long n);

// A step of the program's own outside SQLite (a journal written, a file renamed) counts as a write.
void countStep();

} // namespace killing

enum class Outcome { Finished, Killed, Failed };

// Runs `work` in a child process that is killed before its n-th write.
Outcome runChild(long n, const std::function<void()>& work);

} // namespace qv::test
