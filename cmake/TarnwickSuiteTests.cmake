# Run at test time (before CTest reads the tests): lists a test program's tests and adds one CTest test for each
# of its test suites, named <program>:<suite>. A process per suite rather than per test: a sanitized test
# program spends about half a second loading (the dynamic loader relocates hundreds of megabytes of sanitizer
# data), which over two thousand tests was half the time of the whole run.
#
# Variables: TARNWICK_PROGRAM (the test program), TARNWICK_OUTPUT (the file of add_test lines to write),
# TARNWICK_WORKING_DIRECTORY, TARNWICK_ENVIRONMENT (a list of NAME=value), TARNWICK_TIMEOUT (listing, seconds).

execute_process(COMMAND "${TARNWICK_PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${TARNWICK_WORKING_DIRECTORY}"
                TIMEOUT ${TARNWICK_TIMEOUT}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TARNWICK_PROGRAM} failed (${status}):\n${listing}\n${errors}")
endif()

get_filename_component(program_name "${TARNWICK_PROGRAM}" NAME)
set(environment "")
foreach(variable IN LISTS TARNWICK_ENVIRONMENT)
    string(APPEND environment " [==[${variable}]==]")
endforeach()
set(script "")
set(suite "")
set(enabled 0)
macro(tarnwick_close_suite)
    # A suite whose every test is disabled runs nothing: GoogleTest would report it as passed.
    if(suite AND enabled GREATER 0)
        string(APPEND script
               "add_test([==[${program_name}:${suite}]==] [==[${TARNWICK_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
               "set_tests_properties([==[${program_name}:${suite}]==] PROPERTIES"
               " WORKING_DIRECTORY [==[${TARNWICK_WORKING_DIRECTORY}]==] ENVIRONMENT${environment})\n")
    endif()
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    # A type or value parameter follows as "  # ..."; it is no part of the name.
    string(REGEX REPLACE " +#.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
        tarnwick_close_suite()
        set(suite "${CMAKE_MATCH_1}")
        set(enabled 0)
        if(suite MATCHES "(^|/)DISABLED_")
            set(suite "")
        endif()
    elseif(line MATCHES "^  ([^ ]+)$")
        if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
            math(EXPR enabled "${enabled} + 1")
        endif()
    endif()
endforeach()
tarnwick_close_suite()
file(WRITE "${TARNWICK_OUTPUT}" "${script}")
