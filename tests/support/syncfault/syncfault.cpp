// A disk that fails to sync: a small shared library that stands in front of the C library's
// fsync, fdatasync, syncfs and close in the test programs that link it (or any program it is
// preloaded into), so that a test can make them fail with EIO for the files it names. A full disk
// makes write() fail; only this makes the calls after the last write fail, as a disk that loses
// its cache or a network file system that reports at close does.
//
// The calls behave as the C library's until a test arms a fault (syncfault.h), and they count
// how often they were made, so that a test can also see how many syncs a piece of work costs.
#include "support/syncfault/syncfault.h"

#include <dlfcn.h>
#include <fnmatch.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex patternMutex;
std::string pattern;  // fnmatch pattern of the paths whose calls fail
std::atomic<int> armedCalls{0};
std::atomic<long> counts[4];

enum { kFsync, kSyncfs, kClose, kFdatasync };

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Whether the call of kind Call on Fd is to fail: the fault is armed for the call and the
// path of the file (or folder) behind Fd matches the pattern.
bool failing(int Fd, int Call) {
  const int armed = armedCalls.load(std::memory_order_relaxed);
  if (armed == 0 || (armed & Call) == 0) return false;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", Fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  const std::lock_guard lock(patternMutex);
  return ::fnmatch(pattern.c_str(), path, 0) == 0;
}

std::mutex holdMutex;
std::condition_variable released;
bool held = false;
long waiting = 0;

// A call of a held disk waits here for the hold's release.
void waitWhileHeld() {
  std::unique_lock lock(holdMutex);
  if (!held) return;
  ++waiting;
  released.wait(lock, [] { return !held; });
  --waiting;
}

}  // namespace

extern "C" {

void tarvenix_syncfault_hold(int Hold) {
  {
    const std::lock_guard lock(holdMutex);
    held = Hold != 0;
  }
  released.notify_all();
}

long tarvenix_syncfault_waiting() {
  const std::lock_guard lock(holdMutex);
  return waiting;
}

void tarvenix_syncfault_arm(const char* Pattern, int Calls) {
  {
    const std::lock_guard lock(patternMutex);
    pattern = Pattern ? Pattern : "";
  }
  armedCalls.store(Pattern ? Calls : 0);
}

long tarvenix_syncfault_count(int Call) {
  switch (Call) {
    case TARVENIX_FAIL_FSYNC:
      return counts[kFsync] + counts[kFdatasync];
    case TARVENIX_FAIL_SYNCFS:
      return counts[kSyncfs];
    case TARVENIX_FAIL_CLOSE:
      return counts[kClose];
    default:
      return -1;
  }
}

int fsync(int fd) {
  static const auto next = real<int (*)(int)>("fsync");
  waitWhileHeld();
  ++counts[kFsync];
  if (failing(fd, TARVENIX_FAIL_FSYNC)) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

int fdatasync(int fd) {
  static const auto next = real<int (*)(int)>("fdatasync");
  waitWhileHeld();
  ++counts[kFdatasync];
  if (failing(fd, TARVENIX_FAIL_FSYNC)) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

int syncfs(int fd) {
  static const auto next = real<int (*)(int)>("syncfs");
  waitWhileHeld();
  ++counts[kSyncfs];
  // A file system reports the failure of any file on it: no path to match.
  if ((armedCalls.load() & TARVENIX_FAIL_SYNCFS) != 0) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

// The descriptor is closed all the same, as the kernel does when close reports a failure.
int close(int fd) {
  static const auto next = real<int (*)(int)>("close");
  ++counts[kClose];
  const bool fail = failing(fd, TARVENIX_FAIL_CLOSE);
  const int result = next(fd);
  if (fail && result == 0) {
    errno = EIO;
    return -1;
  }
  return result;
}

}  // extern "C"
