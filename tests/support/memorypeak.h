// The peak of the process's resident memory over a stretch of a test: ctest runs every test in a
// process of its own, and the kernel's peak (VmHWM) can be set back to what is resident now.
#pragma once

#include <QtGlobal>

#include <fstream>
#include <string>

namespace tvxtest {

// A value of /proc/self/status in bytes ("VmRSS", "VmHWM").
inline qint64 statusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return qint64(std::stoll(line.substr(prefix.size()))) * 1024;
  return 0;
}

class MemoryPeak {
 public:
  MemoryPeak() { Reset(); }
  // From now on the peak is measured against what is resident now.
  void Reset() {
    std::ofstream("/proc/self/clear_refs") << "5";
    base_ = statusBytes("VmRSS");
  }
  // How far the resident memory rose above the start at its highest since the last Reset.
  qint64 Rise() const { return statusBytes("VmHWM") - base_; }

 private:
  qint64 base_ = 0;
};

}  // namespace tvxtest
