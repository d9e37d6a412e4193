#!/usr/bin/env python3
"""Fails a test run that skipped anything not on the list of skips allowed on its system.

    scripts/skipped_tests.py SYSTEM JUNIT [ALLOWED]

JUNIT is CTest's JUnit report of the run (ctest --output-junit, with every test's whole output:
--test-output-size-passed). A skip is a GoogleTest case that skipped ("[  SKIPPED ]"), one that
printed a line saying it skipped something and passed, a disabled case, or a test CTest did not run
or counted as skipped. ALLOWED (default: scripts/allowed_skips.txt) lists the skips that are right
on SYSTEM. Prints every skip of the run, allowed or not, and exits 1 when one is not allowed, 2 on
a wrong use or a report it cannot read.
"""

import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree

GTEST_SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+)")
GTEST_SUMMARY = re.compile(r"^\[  SKIPPED \] \d+ tests?, listed below:")
GTEST_RUN = re.compile(r"^\[ RUN      \] (\S+)")
GTEST_END = re.compile(r"^\[ *(OK|FAILED|SKIPPED) *\] (\S+)")
GTEST_DISABLED = re.compile(r"YOU HAVE (\d+) DISABLED TESTS?")
# GTEST_SKIP()'s own line, before the message it was given.
GTEST_SKIP_AT = re.compile(r"^\S+:\d+: Skipped$")
# A test's own words for a part it did not run ("skipped under Wine: ...").
SAYS_SKIPPED = re.compile(r"\bskipp(ed|ing)\b", re.IGNORECASE)


def read_allowed(path, system):
    """The names allowed to skip on `system`, each with its reason."""
    allowed = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split(None, 2)
        if len(fields) < 3 or fields[0] not in ("linux", "windows"):
            sys.exit(f"skips: {path}:{number}: not 'SYSTEM TEST REASON' with SYSTEM linux or windows")
        if fields[0] == system:
            allowed[fields[1]] = fields[2]
    return allowed


def skips_in_output(test, output):
    """(name, what) for every skip the output of CTest test `test` shows."""
    found = []
    case = None
    message = None  # the skip message of the case, once GTEST_SKIP() has said it skips
    for line in output.splitlines():
        if m := GTEST_RUN.match(line):
            case, message = m.group(1), None
            continue
        if GTEST_SUMMARY.match(line):
            case = None
            continue
        if GTEST_SKIP_AT.match(line):
            message = ""
            continue
        if m := GTEST_SKIPPED.match(line):
            found.append((m.group(1), f"skipped: {message}" if message else "skipped"))
            case, message = None, None
            continue
        if message is not None:
            message = message or line.strip()
            continue
        if GTEST_END.match(line):
            case = None
            continue
        if m := GTEST_DISABLED.search(line):
            found.append((test, f"{m.group(1)} disabled GoogleTest cases"))
            continue
        if SAYS_SKIPPED.search(line):
            found.append((case or test, line.strip()))
    return found


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("linux", "windows"):
        sys.exit(__doc__.strip().splitlines()[2].strip())
    system, report = sys.argv[1], pathlib.Path(sys.argv[2])
    allowed_path = pathlib.Path(sys.argv[3]) if len(sys.argv) == 4 else \
        pathlib.Path(__file__).resolve().parent / "allowed_skips.txt"
    allowed = read_allowed(allowed_path, system)
    try:
        cases = ElementTree.parse(report).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print(f"skips: cannot read the test report {report}: {error}", file=sys.stderr)
        return 2
    # Each skipped name once, with the first thing said about it.
    skips = {}
    for case in cases:
        test = case.get("name", "?")
        status = case.get("status", "")
        if status == "fail":
            continue  # a failure fails the run anyway, skipped parts and all
        output = case.findtext("system-out") or ""
        for name, what in skips_in_output(test, output):
            skips.setdefault(name, what)
        if status in ("notrun", "disabled"):
            skipped = case.find("skipped")
            reason = skipped.get("message", "") if skipped is not None else ""
            skips.setdefault(test, f"CTest: {status} {reason}".strip())
    refused = [name for name in skips if name not in allowed]
    for name in sorted(skips):
        verdict = f"allowed on {system}: {allowed[name]}" if name in allowed else "NOT ALLOWED"
        print(f"skips: {name}: {skips[name]} ({verdict})")
    if refused:
        print(f"skips: {len(refused)} of the {len(skips)} skips are not allowed on {system}: a skipped "
              f"test did not run what it checks (the allowed ones are in {allowed_path})",
              file=sys.stderr)
        return 1
    print(f"skips: {len(skips)} skips, each allowed on {system}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
