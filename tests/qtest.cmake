# Qt Test programs in CTest: one test per test function, named <name>.<function> like the
# GoogleTest tests, so that a skip shows as one. After each build the program lists its
# functions (-functions); CTest reads that list when it runs.
#
# Each test runs through qtestrun.sh, which reports a run that skipped and failed nothing as
# skipped and any other run by its exit code: a failure never reads as a skip. The functions of
# one program run one at a time, as they did in one process: they share the files beside the
# program, the ports and the X servers they use.
set(vx_qtest_dir ${CMAKE_CURRENT_LIST_DIR})

# vx_add_qtest(<name> TARGET <program> TIMEOUT <seconds> [LOCKS <resource>...] [ARGS <arg>...])
# Every test runs on Qt's offscreen platform.
function(vx_add_qtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TARGET;TIMEOUT" "LOCKS;ARGS")
  set(functions ${CMAKE_CURRENT_BINARY_DIR}/${name}_functions.txt)
  add_custom_command(TARGET ${arg_TARGET} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${arg_TARGET}> -D OUTPUT=${functions}
      -P ${vx_qtest_dir}/qtestlist.cmake
    BYPRODUCTS ${functions}
    VERBATIM)
  set(locks ${name} ${arg_LOCKS})
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_qtests.cmake)
  file(GENERATE OUTPUT ${include} CONTENT "\
if(EXISTS [==[${functions}]==])
  file(STRINGS [==[${functions}]==] functions)
  foreach(function IN LISTS functions)
    add_test(\"${name}.\${function}\" /bin/sh [==[${vx_qtest_dir}/qtestrun.sh]==]
      [==[$<TARGET_FILE:${arg_TARGET}>]==] \${function} ${arg_ARGS})
    set_tests_properties(\"${name}.\${function}\" PROPERTIES
      ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${arg_TIMEOUT} SKIP_RETURN_CODE 77
      RESOURCE_LOCK [==[${locks}]==] WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  endforeach()
else()
  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
