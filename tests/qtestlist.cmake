# Writes the test functions of the Qt Test program PROGRAM to OUTPUT, one name a line.
# Run after each build of the program (tests/qtest.cmake).
set(ENV{QT_QPA_PLATFORM} offscreen)
# Only the list is wanted here; the sanitizer trees judge leaks in the tests themselves.
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND ${PROGRAM} -functions
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE code TIMEOUT 60)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" found "${listing}")
if(NOT code EQUAL 0 OR NOT found)
  message(FATAL_ERROR "${PROGRAM} -functions listed no test function (${code}):\n${listing}${errors}")
endif()
list(TRANSFORM found REPLACE "\\(\\)$" "")
list(JOIN found "\n" lines)
file(WRITE ${OUTPUT} "${lines}\n")
