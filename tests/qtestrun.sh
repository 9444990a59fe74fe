# Runs a Qt Test program for CTest: exit 77, the tests' SKIP_RETURN_CODE, when the run skipped
# something and failed nothing; otherwise the program's own exit code, which counts the
# failures (a count of 77 reads as 1), so that a failure never reads as a skip.
# Usage: sh qtestrun.sh PROGRAM [ARGUMENT...]
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
# The totals also go to a file of their own; the output stays as it was.
"$@" -o "$log,txt" -o -,txt
code=$?
if [ "$code" -ne 0 ]; then
  [ "$code" -eq 77 ] && exit 1
  exit "$code"
fi
skipped=$(sed -n 's/^Totals: .*, \([0-9][0-9]*\) skipped,.*/\1/p' "$log" | tail -n 1)
[ "${skipped:-0}" -gt 0 ] && exit 77
exit 0
