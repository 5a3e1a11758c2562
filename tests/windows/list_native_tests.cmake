# Included by CTest when it reads the tests: one test per case of a native test driver that runs the Windows
# programs. The driver belongs to the native build, so its cases are listed here, when CTest starts, rather
# than at build time. Set by the including file: driver, runner (list, may be empty: what runs the driver),
# args (list), label, properties (list), prefix, put before each case's name when the same cases run twice
# (once per Wine prefix), and cases, a regular expression: when set, only the cases whose name matches.
if(NOT EXISTS "${driver}")
    # A test that fails and names the missing driver: the native preset is built first.
    add_test("${label}" "${driver}")
    return()
endif()
execute_process(COMMAND "${driver}" --gtest_list_tests OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
    message(WARNING "${driver} --gtest_list_tests failed (${status}): ${errors}")
    add_test("${label}" "${driver}" --gtest_list_tests)
    set_tests_properties("${label}" PROPERTIES WILL_FAIL TRUE)
    return()
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")  # "  # GetParam() = ..." after parameterised names
    if(line MATCHES "^([^ ].*)\\.$")
        set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  (.+)$")
        set(name "${suite}.${CMAKE_MATCH_1}")
        if(cases AND NOT name MATCHES "${cases}")
            continue()
        endif()
        add_test("${prefix}${name}" ${runner} "${driver}" "--gtest_filter=${name}" ${args})
        set_tests_properties("${prefix}${name}" PROPERTIES LABELS "${label}"
                                                           SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ${properties})
        if(name MATCHES "(^|\\.)DISABLED_")
            set_tests_properties("${prefix}${name}" PROPERTIES DISABLED TRUE)
        endif()
    endif()
endforeach()
