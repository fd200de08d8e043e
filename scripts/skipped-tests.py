#!/usr/bin/env python3
"""Counts the tests of a ctest run that were skipped, and says why.

    skipped-tests.py JUNIT BUILD SERVER_MAJOR [--strict]

JUNIT is the file of `ctest --output-junit`, BUILD the build folder (for the tests' labels),
SERVER_MAJOR the major version of the server the run used. Prints the number of skipped tests
and, for each reason GoogleTest gave, how many and which.

With --strict a skip in the suites that compare through the client programs (the label
roundtrip, the Backup and Restore tests) fails, unless its reason is a feature of a newer major
than the server's: its text names "PostgreSQL N" with N above SERVER_MAJOR. Those suites are
the ones a missing pg_dump, pg_restore or psql silences, so on a server CI runs every one of
them must run.
"""

import collections
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

STRICT_LABELS = {"roundtrip"}
STRICT_NAMES = re.compile(r"^(Backup|Restore)\.")
NEWER_MAJOR = re.compile(r"PostgreSQL (\d+)")


def reason_of(output):
    """The message of GTEST_SKIP: the lines between "<file>:<line>: Skipped" and the summary."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            reason = []
            for text in lines[i + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                if text.strip():
                    reason.append(text.strip())
            # Long measured reports (known losses) are named by their first line.
            return reason[0] if reason else "(no reason given)"
    return "(no reason given)"


def labels_of(build):
    """Test name -> labels, from ctest's own listing."""
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    labels = {}
    for test in json.loads(listing).get("tests", []):
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS":
                labels[test["name"]] = set(prop.get("value", []))
    return labels


def main():
    args = [a for a in sys.argv[1:] if a != "--strict"]
    strict = "--strict" in sys.argv[1:]
    if len(args) != 3:
        sys.exit(__doc__)
    junit, build, server_major = args[0], args[1], int(args[2])
    root = ET.parse(junit).getroot()
    skipped = []
    for case in root.iter("testcase"):
        if case.get("status") not in ("notrun", "disabled"):
            continue
        out = case.findtext("system-out") or ""
        skipped.append((case.get("name"), reason_of(out)))
    labels = labels_of(build) if strict and skipped else {}

    by_reason = collections.defaultdict(list)
    for name, reason in skipped:
        by_reason[reason].append(name)
    print(f"skipped: {len(skipped)} test(s) on PostgreSQL {server_major}")
    for reason, names in sorted(by_reason.items(), key=lambda r: (-len(r[1]), r[0])):
        shown = ", ".join(names[:3]) + (", ..." if len(names) > 3 else "")
        print(f"  {len(names):4d}  {reason}  ({shown})")

    if not strict:
        return 0
    forbidden = []
    for name, reason in skipped:
        if not (STRICT_LABELS & labels.get(name, set()) or STRICT_NAMES.match(name)):
            continue
        majors = [int(m) for m in NEWER_MAJOR.findall(reason)]
        if any(m > server_major for m in majors):
            continue
        forbidden.append((name, reason))
    if forbidden:
        print(f"skipped-tests: {len(forbidden)} test(s) of the round-trip, backup and restore "
              f"suites did not run on PostgreSQL {server_major}:", file=sys.stderr)
        for name, reason in forbidden:
            print(f"  {name}: {reason}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
