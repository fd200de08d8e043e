// The control of the sync-failure library (syncfault.cpp) for the tests that link it.
#pragma once

#define TARVENIX_FAIL_FSYNC 1   // fsync and fdatasync
#define TARVENIX_FAIL_SYNCFS 2  // syncfs, whatever the path
#define TARVENIX_FAIL_CLOSE 4

extern "C" {
// From now on the calls named by Calls (TARVENIX_FAIL_*) fail with EIO for the files whose path
// matches Pattern (fnmatch, "*" also across "/"); a null Pattern disarms every fault.
void tarvenix_syncfault_arm(const char* Pattern, int Calls);
// How often the calls of one kind were made in this process so far.
long tarvenix_syncfault_count(int Call);
// A slow disk: while held, every fsync, fdatasync and syncfs waits, wherever it is called, until
// the hold is released (from any thread); and how many of them wait now.
void tarvenix_syncfault_hold(int Hold);
long tarvenix_syncfault_waiting();
}

namespace tvxtest {

// A fault armed for the object's lifetime.
class SyncFault {
 public:
  SyncFault(const char* Pattern, int Calls) { tarvenix_syncfault_arm(Pattern, Calls); }
  ~SyncFault() { tarvenix_syncfault_arm(nullptr, 0); }
  SyncFault(const SyncFault&) = delete;
  SyncFault& operator=(const SyncFault&) = delete;
};

}  // namespace tvxtest
