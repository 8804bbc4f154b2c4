# One helper for every folder: its sources join a library, its tests/ become one test program.
#
#   tarnwick_module(<library> DIRS <dir>... [LINK <target>...] [TEST_LINK <target>...] [EXCLUDE <file>...]
#                   [TEST_PROPERTIES <name> <value>...])
#
# Each DIR's *.cpp (not recursive) goes into <library>. Each DIR/tests/*.cpp builds a test program named
# after the folder (Foundation_tests, Tarnwick_Shell_tests, ...), linked with <library> and the test support.
function(tarnwick_module library)
    cmake_parse_arguments(ARG "" "" "DIRS;LINK;TEST_LINK;EXCLUDE;TEST_PROPERTIES" ${ARGN})
    set(sources "")
    foreach(dir ${ARG_DIRS})
        file(GLOB dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
        list(APPEND sources ${dir_sources})
    endforeach()
    foreach(excluded ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "${excluded}$")
    endforeach()
    # A layer with no sources yet is a header-only interface target, so later folders can still link it.
    if(sources)
        add_library(${library} STATIC ${sources})
        target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${library} PUBLIC ${ARG_LINK})
    else()
        add_library(${library} INTERFACE)
        target_include_directories(${library} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${library} INTERFACE ${ARG_LINK})
    endif()
    foreach(dir ${ARG_DIRS})
        file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
        if(test_sources)
            file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
            string(REPLACE "/" "_" test_name "${rel}_tests")
            add_executable(${test_name} ${test_sources})
            target_link_libraries(${test_name} PRIVATE ${library} TarnwickTestSupport ${ARG_TEST_LINK}
                                  GTest::gmock)
            # Listing the tests runs the program; a loaded machine (or CI on two cores) can take seconds.
            gtest_discover_tests(${test_name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                                 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                                 PROPERTIES ENVIRONMENT "TARNWICK_BUILD_DIR=${PROJECT_BINARY_DIR}"
                                            ${ARG_TEST_PROPERTIES})
        endif()
    endforeach()
endfunction()

# Every subfolder of <root> that holds sources (Tarnwick/Shell, Tarnwick/Files, ...).
function(tarnwick_subfolders out root)
    file(GLOB children LIST_DIRECTORIES true ${root}/*)
    set(result "")
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND NOT child MATCHES "/tests$")
            list(APPEND result ${child})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# View files compile with UI/UI.hpp precompiled: each source of <target> that includes it (read at configure
# time; a file that starts including it later compiles without the precompiled copy, just slower).
function(tarnwick_view_header target)
    get_target_property(sources ${target} SOURCES)
    set(plain "")
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^#include \"UI/UI.hpp\"")
        if(NOT includes)
            list(APPEND plain ${source})
        endif()
    endforeach()
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/UI/UI.hpp)
    if(plain)
        set_source_files_properties(${plain} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    # ccache keeps a compile that uses a precompiled header only with these two allowances.
    if(CCACHE_PROGRAM)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
                              "env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
    endif()
endfunction()
