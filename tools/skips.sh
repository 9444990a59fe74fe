#!/bin/sh
# After one tree's ctest run: each skipped test with the line that says why, then the tree's
# counts as "<tree>: N passed, N failed, N skipped". Reads the JUnit file of the run.
# Usage: sh tools/skips.sh RESULTS.xml TREE
set -eu
if [ ! -f "$1" ]; then
  echo "$2: no results in $1"
  exit 0
fi
awk -v tree="$2" '
  function plain(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  function count(name) {
    if (match($0, name "=\"[0-9]+\"")) return substr($0, RSTART + length(name) + 2, RLENGTH - length(name) - 3)
    return ""
  }
  !started && count("tests") != "" { tests = count("tests") }
  !started && count("failures") != "" { failures = count("failures") }
  !started && count("disabled") != "" { disabled = count("disabled") }
  !started && count("skipped") != "" { skipped = count("skipped") }
  /^[ \t]*<testcase / {
    started = 1; name = ""; skip = 0; told = 0; reasonNext = 0
    if (match($0, /name="[^"]*"/)) name = plain(substr($0, RSTART + 6, RLENGTH - 7))
    next
  }
  /^[ \t]*<skipped/ { skip = 1; if (!shown++) print "Skipped in " tree ":"; next }
  /^[ \t]*<\/testcase>/ { if (skip && !told) print "  " name; skip = 0; next }
  skip {
    line = plain($0)
    sub(/^[ \t]*<system-out>/, "", line); sub(/<\/system-out>$/, "", line)
    if (reasonNext && line != "") { print "  " name ": " line; told = 1 }
    reasonNext = 0
    # Qt Test: "SKIP   : Class::function(row) why"; GoogleTest: "file:line: Skipped", then why.
    if (line ~ /^SKIP   : /) { print "  " name ": " substr(line, 10); told = 1 }
    if (line ~ /: Skipped$/) reasonNext = 1
  }
  END {
    passed = tests - failures - skipped - disabled
    printf "%s: %d passed, %d failed, %d skipped\n", tree, passed, failures, skipped
  }
' "$1"
