#!/usr/bin/env python3
"""Fails a test run that skipped anything not on the list of skips allowed on its system.

    scripts/skipped_tests.py SYSTEM JUNIT [ALLOWED]

JUNIT is CTest's JUnit report of the run (ctest --output-junit, with every test's whole output:
--test-output-size-passed). A skip is one of these kinds:
    case      a GoogleTest case that skipped ("[  SKIPPED ]")
    part      a line saying that something was skipped, in a test that passed
    disabled  a disabled GoogleTest case, or a test CTest has disabled
    notrun    a test CTest did not run or counted as skipped
    empty     a GoogleTest program that ran no case
ALLOWED (default: scripts/allowed_skips.txt) lists the skips that are right on SYSTEM, each with
its kind: a case allowed to leave a part out is refused when it skips whole. Prints every skip of
the run, allowed or not, and exits 1 when one is not allowed or the report holds no test, 2 on a
wrong use or a report it cannot read.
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
GTEST_RAN = re.compile(r"^\[==========\] (\d+) tests? from \d+ test suites? ran\.")
# GTEST_SKIP()'s own line, before the message it was given.
GTEST_SKIP_AT = re.compile(r"^\S+:\d+: Skipped$")
# A test's own words for a part it did not run ("skipped under Wine: ...").
SAYS_SKIPPED = re.compile(r"\bskipp(ed|ing)\b", re.IGNORECASE)
KINDS = ("case", "part", "disabled", "notrun", "empty")


def read_allowed(path, system):
    """The (name, kind) skips allowed on `system`, each with its reason."""
    allowed = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split(None, 3)
        if len(fields) < 4 or fields[0] not in ("linux", "windows") or fields[1] not in KINDS:
            print(f"skips: {path}:{number}: not 'SYSTEM KIND TEST REASON' with SYSTEM linux or windows "
                  f"and KIND one of {', '.join(KINDS)}", file=sys.stderr)
            sys.exit(2)
        if fields[0] == system:
            allowed[(fields[2], fields[1])] = fields[3]
    return allowed


def skips_in_output(test, output):
    """(name, kind, what) for every skip the output of CTest test `test` shows."""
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
            found.append((m.group(1), "case", f"skipped: {message}" if message else "skipped"))
            case, message = None, None
            continue
        if message is not None:
            message = message or line.strip()
            continue
        if GTEST_END.match(line):
            case = None
            continue
        if m := GTEST_DISABLED.search(line):
            found.append((test, "disabled", f"{m.group(1)} disabled GoogleTest cases"))
            continue
        if (m := GTEST_RAN.match(line)) and m.group(1) == "0":
            found.append((test, "empty", "ran no GoogleTest case"))
            continue
        if SAYS_SKIPPED.search(line):
            found.append((case or test, "part", line.strip()))
    return found


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("linux", "windows"):
        print(f"usage: {__doc__.strip().splitlines()[2].strip()}", file=sys.stderr)
        return 2
    system, report = sys.argv[1], pathlib.Path(sys.argv[2])
    allowed_path = pathlib.Path(sys.argv[3]) if len(sys.argv) == 4 else \
        pathlib.Path(__file__).resolve().parent / "allowed_skips.txt"
    allowed = read_allowed(allowed_path, system)
    try:
        cases = list(ElementTree.parse(report).getroot().iter("testcase"))
    except (OSError, ElementTree.ParseError) as error:
        print(f"skips: cannot read the test report {report}: {error}", file=sys.stderr)
        return 2
    if not cases:
        # CTest passes a run that found no test at all.
        print(f"skips: the test report {report} holds no test: the run checked nothing", file=sys.stderr)
        return 1
    # Each skip of a name and kind once, with the first thing said about it.
    skips = {}
    for case in cases:
        test = case.get("name", "?")
        status = case.get("status", "")
        if status == "fail":
            continue  # a failure fails the run anyway, skipped parts and all
        output = case.findtext("system-out") or ""
        found = skips_in_output(test, output)
        for name, kind, what in found:
            skips.setdefault((name, kind), what)
        # CTest counts a test whose cases skipped as not run: the cases' own skips say which.
        if status in ("notrun", "disabled") and not found:
            skipped = case.find("skipped")
            reason = skipped.get("message", "") if skipped is not None else ""
            skips.setdefault((test, status), f"CTest: {status} {reason}".strip())
    refused = [skip for skip in skips if skip not in allowed]
    for skip in sorted(skips):
        verdict = f"allowed on {system}: {allowed[skip]}" if skip in allowed else "NOT ALLOWED"
        print(f"skips: {skip[0]} ({skip[1]}): {skips[skip]} ({verdict})")
    if refused:
        print(f"skips: {len(refused)} of the {len(skips)} skips are not allowed on {system}: a skipped "
              f"test did not run what it checks (the allowed ones are in {allowed_path})",
              file=sys.stderr)
        return 1
    print(f"skips: {len(skips)} skips, each allowed on {system}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
