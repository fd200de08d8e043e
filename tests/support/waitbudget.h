#pragma once

#include <chrono>

namespace tvxtest {

// What a test may still spend waiting. ctest ends a test after 180 seconds, and a test whose
// waits add up past that reads as a hang, without the assertion that would have said what went
// wrong. Every long wait of a test takes at most what is left of kWaitBudget since the test began
// (never less than a millisecond), so that a test that fails by its waits fails by its own
// assertions, with time left for its cleanup.
inline constexpr std::chrono::seconds kWaitBudget{150};

// Milliseconds: the wait's own limit, or what is left of the test's budget when that is less.
int WaitLimit(int milliseconds);

// Marks the start of a test (the test main does, for every test).
void StartWaitBudget();

}  // namespace tvxtest
