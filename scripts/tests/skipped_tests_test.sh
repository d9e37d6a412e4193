#!/usr/bin/env bash
# scripts/skipped_tests.py on CTest reports written here: GoogleTest cases that skip, a case that
# says it skipped a part and passes, a program that says so outside any case, disabled cases, a
# test CTest did not run, a program that ran no case, each allowed or not on one system and for
# its kind of skip.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
t=$(mktemp -d "${TMPDIR:-/tmp}/skips-test.XXXXXX")
trap 'rm -rf "$t"' EXIT

source "$here/scripts/tests/checks.sh"

# testcase NAME STATUS OUTPUT: one test of the report.
testcase() {
  printf '<testcase name="%s" classname="%s" time="0.5" status="%s">' "$1" "$1" "$2"
  [ "$2" = fail ] && printf '<failure message=""/>'
  [ "$2" = notrun ] && printf '<skipped message="SKIP_RETURN_CODE=77"/>'
  printf '<system-out>%s</system-out></testcase>\n' "$3"
}
report() {
  { echo '<?xml version="1.0" encoding="UTF-8"?><testsuite name="t">'; cat; echo '</testsuite>'; } >"$t/report.xml"
}
cat >"$t/allowed.txt" <<'EOF'
# SYSTEM KIND TEST REASON
windows part Tls.RefusesAStranger only Windows itself checks the certificate
linux case Fonts.NeedTwoFamilies a reason for Linux alone
EOF
skips() { python3 "$here/scripts/skipped_tests.py" "$1" "$t/report.xml" "$t/allowed.txt" >"$t/out" 2>"$t/err"; }
run() {
  status=0
  skips "$1" || status=$?
}

# A whole program's output, as the Windows suite has it: one case skipped, one that says it
# skipped a part of itself, one that passes.
program='[ RUN      ] Fonts.NeedTwoFamilies
x.cpp:9: Skipped
one sans-serif family on this system

[  SKIPPED ] Fonts.NeedTwoFamilies (1 ms)
[ RUN      ] Tls.RefusesAStranger
skipped under Wine: its TLS layer does not check the certificate
[       OK ] Tls.RefusesAStranger (3 ms)
[ RUN      ] Tls.Plain
[       OK ] Tls.Plain (3 ms)
[  PASSED  ] 2 tests.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] Fonts.NeedTwoFamilies'
testcase core_tests run "$program" | report
run windows
check "a case that skips where that is not allowed fails" test "$status" = 1
check "the refused case is named" grep -q "^skips: Fonts.NeedTwoFamilies (case): skipped: one sans-serif family on this system (NOT ALLOWED)" "$t/out"
check "a case that says it left a part out is that case's skip" \
  grep -q "^skips: Tls.RefusesAStranger (part): skipped under Wine: .* (allowed on windows: only Windows" "$t/out"
check "a passing case is no skip" bash -c "! grep -q 'Tls.Plain' '$t/out'"
check "each skip is counted once" test "$(grep -c '^skips: ' "$t/out")" = 2
run linux
check "a case allowed on one system is refused on the other" test "$status" = 1
check "the other system's refusal names it" grep -q "^skips: Tls.RefusesAStranger (part): .*NOT ALLOWED" "$t/out"

testcase Fonts.NeedTwoFamilies run '[ RUN      ] Fonts.NeedTwoFamilies
[  SKIPPED ] Fonts.NeedTwoFamilies (0 ms)' | report
run linux
check "allowed skips pass" test "$status" = 0
check "allowed skips are listed" grep -q "^skips: 1 skips, each allowed on linux" "$t/out"

# CTest's own skip of a test whose case skipped (its output matched the skip expression).
testcase Fonts.NeedTwoFamilies notrun '[ RUN      ] Fonts.NeedTwoFamilies
[  SKIPPED ] Fonts.NeedTwoFamilies (0 ms)' | report
run linux
check "a case CTest also counts as not run is allowed as the case it is" test "$status" = 0
check "a case CTest also counts as not run is one skip" test "$(grep -c '^skips: Fonts' "$t/out")" = 1

# The case allowed to leave a part out under Wine leaves all of it out.
testcase Tls.RefusesAStranger run '[ RUN      ] Tls.RefusesAStranger
x.cpp:20: Skipped
no server could be started

[  SKIPPED ] Tls.RefusesAStranger (1 ms)' | report
run windows
check "a case allowed to leave a part out fails when it leaves all out" test "$status" = 1
check "the whole case's refusal says its kind" grep -q "^skips: Tls.RefusesAStranger (case): .*NOT ALLOWED" "$t/out"

{
  testcase window_program run 'no DISPLAY: skipped'
  testcase Pages.Capture run '[ RUN      ] Pages.Capture
YOU HAVE 2 DISABLED TESTS'
  testcase needs_tool notrun 'no tool here'
  testcase Broken.Case fail '[ RUN      ] Broken.Case
[  SKIPPED ] Broken.Case (0 ms)'
  testcase Quiet.Case run '[ RUN      ] Quiet.Case
the phase skips removed hosts
[       OK ] Quiet.Case (0 ms)'
  testcase no_cases run '[==========] Running 0 tests from 0 test suites.
[==========] 0 tests from 0 test suites ran. (0 ms total)
[  PASSED  ] 0 tests.'
} | report
run linux
check "skips outside any case fail" test "$status" = 1
check "a program that says so outside any case is a skip" grep -q "^skips: window_program (part): no DISPLAY: skipped (NOT" "$t/out"
check "disabled cases are a skip" grep -q "^skips: Pages.Capture (disabled): 2 disabled GoogleTest cases" "$t/out"
check "a test CTest did not run is a skip" grep -q "^skips: needs_tool (notrun): CTest: notrun" "$t/out"
check "a program that ran no case is a skip" grep -q "^skips: no_cases (empty): ran no GoogleTest case" "$t/out"
check "a failed test is left to its failure" bash -c "! grep -q 'Broken.Case' '$t/out'"
check "other forms of the word are no skip" bash -c "! grep -q 'Quiet.Case' '$t/out'"

: | report
run linux
check "a run of no test fails" test "$status" = 1
check "a run of no test says so" grep -q "holds no test" "$t/err"

echo '<testsuite' >"$t/report.xml"
run linux
check "a report that does not read is an error" test "$status" = 2
printf 'linux case OnlyAName\n' >"$t/allowed.txt"
testcase A.b run '' | report
run linux
check "a list entry without its reason is an error" test "$status" = 2
check "the error names the form" grep -q "not 'SYSTEM KIND TEST REASON'" "$t/err"
printf 'linux whole A.b a kind that is none\n' >"$t/allowed.txt"
run linux
check "a list entry of an unknown kind is an error" test "$status" = 2

if [ "$failures" != 0 ]; then
  sed 's/^/  out: /' "$t/out"
  sed 's/^/  err: /' "$t/err"
fi
[ "$failures" = 0 ]
