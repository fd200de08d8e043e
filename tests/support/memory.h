#pragma once

// The memory of the test process, for tests that show a result is not read into memory.
#include <cstdlib>
#include <fstream>
#include <string>

namespace tvxtest {

// Resident memory of this process in KiB.
inline long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

}  // namespace tvxtest
