# Writes one test per test suite of a test program: each suite runs in a
# process of its own, so suites stay apart and run in parallel, while the
# tests of a suite share one start-up (loading the program and its libraries
# costs more than most tests, above all under the sanitizers).
# Called after each link with TEST_PROGRAM and SUITE_FILE.
execute_process(COMMAND ${TEST_PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_PROGRAM} could not list its tests (${result}):\n${listing}${errors}")
endif()
# Each suite carries its program's name as a label: `ctest -L test_field` runs
# one program's suites.
get_filename_component(program "${TEST_PROGRAM}" NAME_WE)
string(REPLACE "\n" ";" lines "${listing}")
set(tests "")
foreach(line IN LISTS lines)
  # A suite line starts in the first column and ends its name with a dot; a
  # typed or parameterised suite may add a comment after it.
  if(line MATCHES "^([A-Za-z_][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND tests
           "add_test([==[${suite}]==] [==[${TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${program}]==] ENVIRONMENT SDL_VIDEODRIVER=dummy\n"
           "                     ENVIRONMENT_MODIFICATION SDL_AUDIODRIVER=set:dummy)\n")
  endif()
endforeach()
if(tests STREQUAL "")
  message(FATAL_ERROR "${TEST_PROGRAM} lists no tests")
endif()
file(WRITE ${SUITE_FILE} "${tests}")
