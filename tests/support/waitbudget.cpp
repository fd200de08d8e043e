/*
 * Measures every wait against one start time that the whole process shares.
 */
#include "waitbudget.h"

#include <algorithm>

namespace tvxtest {
namespace {

std::chrono::steady_clock::time_point g_testStart = std::chrono::steady_clock::now();

}  // namespace

void StartWaitBudget() {
  g_testStart = std::chrono::steady_clock::now();
}

int WaitLimit(int milliseconds) {
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - g_testStart);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kWaitBudget) - spent;
  // With 100 s spent, a limit of 60000 gives 50000; past the budget it gives 1. The inner max
  // keeps clamp's upper bound from falling below 1.
  return int(std::clamp<long long>(left.count(), 1, std::max(1, milliseconds)));
}

}  // namespace tvxtest
