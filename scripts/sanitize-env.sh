# Run-time options of the sanitizer build (build-asan). scripts/test.sh --sanitize sources this;
# source it yourself before running ctest or a test program in build-asan by hand.
#
# Every report fails the program: AddressSanitizer stops at the first fault, undefined behaviour
# stops the program (built with -fno-sanitize-recover), and a leak makes the exit code non-zero.
# Leaks count: a block the project's code allocates and loses is a fault. The only leaks let
# through are those of platform libraries listed, each with its reason, in tests/sanitizers/lsan.supp.
# shellcheck shell=bash
_tvx_sanitizers=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/sanitizers" && pwd)
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:print_summary=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$_tvx_sanitizers/lsan.supp:print_suppressions=0"
unset _tvx_sanitizers
