# One helper for every folder: its sources join a library, its tests/ become one test program.
#
#   tarnwick_module(<library> DIRS <dir>... [VIEWS] [UNITY_BATCH <n>] [TEST_UNITY_BATCH <n>]
#                   [LINK <target>...] [TEST_LINK <target>...] [EXCLUDE <file>...] [ALONE <file>...]
#                   [TEST_PROPERTIES <name> <value>...])
#
# Each DIR's *.cpp (not recursive) goes into <library>. Each DIR/tests/*.cpp builds a test program named
# after the folder (Foundation_tests, Tarnwick_Shell_tests, ...), linked with <library> and the test support.
# VIEWS: the library and its test programs compile with the view header precompiled. UNITY_BATCH and
# TEST_UNITY_BATCH: how many sources one unity compile takes (view files instantiate a lot each, so their
# batches stay small enough for a compile's memory). ALONE: sources (paths from the DIR, tests/X.cpp) that
# compile by themselves, as their file-wide names (helpers, aliases, using-directives) clash with another
# source's in a unity compile.
function(tarnwick_module library)
    cmake_parse_arguments(ARG "VIEWS" "UNITY_BATCH;TEST_UNITY_BATCH" "DIRS;LINK;TEST_LINK;EXCLUDE;ALONE;TEST_PROPERTIES"
                          ${ARGN})
    if(NOT ARG_UNITY_BATCH)
        set(ARG_UNITY_BATCH ${TARNWICK_UNITY_BATCH})
    endif()
    if(NOT ARG_TEST_UNITY_BATCH)
        set(ARG_TEST_UNITY_BATCH ${ARG_UNITY_BATCH})
    endif()
    set(sources "")
    foreach(dir ${ARG_DIRS})
        file(GLOB dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
        list(APPEND sources ${dir_sources})
    endforeach()
    foreach(excluded ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "${excluded}$")
    endforeach()
    set(alone "")
    foreach(dir ${ARG_DIRS})
        foreach(file ${ARG_ALONE})
            if(EXISTS ${dir}/${file})
                list(APPEND alone ${dir}/${file})
            endif()
        endforeach()
    endforeach()
    # A layer with no sources yet is a header-only interface target, so later folders can still link it.
    if(sources)
        add_library(${library} ${TARNWICK_LAYER_TYPE} ${sources})
        target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${library} PUBLIC ${ARG_LINK})
        tarnwick_unity(${library} ${ARG_UNITY_BATCH})
        if(alone)
            set_source_files_properties(${alone} TARGET_DIRECTORY ${library} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
        if(ARG_VIEWS)
            tarnwick_view_header(${library})
        endif()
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
            if(alone)
                set_source_files_properties(${alone} TARGET_DIRECTORY ${test_name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
            target_link_libraries(${test_name} PRIVATE ${library} TarnwickTestSupport ${ARG_TEST_LINK}
                                  GTest::gmock)
            # Every test program above the platform may use the simulated machine; the libraries may not.
            if(TARGET TarnwickPlatformSim)
                target_link_libraries(${test_name} PRIVATE TarnwickPlatformSim)
            endif()
            # GoogleTest's assertions expand to an if and an else, so one under a brace-less if reads as a
            # dangling else to GCC.
            target_compile_options(${test_name} PRIVATE -Wno-dangling-else)
            tarnwick_unity(${test_name} ${ARG_TEST_UNITY_BATCH})
            if(ARG_VIEWS)
                tarnwick_view_header(${test_name})
            else()
                tarnwick_test_header(${test_name})
            endif()
            # The desktop's test programs start a display, buses and servers of their own in each test and run
            # one test per process; every other program runs one process per test suite.
            if(library STREQUAL "TarnwickDesktop" OR "TarnwickDesktop" IN_LIST ARG_LINK)
                # Listing the tests runs the program; a loaded machine (or CI on two cores) can take seconds.
                gtest_discover_tests(${test_name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                                     WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                                     PROPERTIES ENVIRONMENT "TARNWICK_BUILD_DIR=${PROJECT_BINARY_DIR}"
                                                ${ARG_TEST_PROPERTIES})
            else()
                tarnwick_suite_tests(${test_name} "TARNWICK_BUILD_DIR=${PROJECT_BINARY_DIR}")
            endif()
        endif()
    endforeach()
endfunction()

# One CTest test per test suite of <target>, listed when CTest starts (after the program is built), as
# GoogleTest's PRE_TEST discovery does for single tests.
function(tarnwick_suite_tests target environment)
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
    if(NOT EXISTS [==[${list_file}]==] OR [==[$<TARGET_FILE:${target}>]==] IS_NEWER_THAN [==[${list_file}]==])
        set(TARNWICK_PROGRAM [==[$<TARGET_FILE:${target}>]==])
        set(TARNWICK_OUTPUT [==[${list_file}]==])
        set(TARNWICK_WORKING_DIRECTORY [==[${PROJECT_SOURCE_DIR}]==])
        set(TARNWICK_ENVIRONMENT [==[${environment}]==])
        set(TARNWICK_TIMEOUT 60)
        include([==[${PROJECT_SOURCE_DIR}/cmake/TarnwickSuiteTests.cmake]==])
    endif()
    include([==[${list_file}]==])
else()
    add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Unity compiles of <batch> sources each; a source that cannot share a compile with others carries
# SKIP_UNITY_BUILD_INCLUSION where it is listed.
function(tarnwick_unity target batch)
    if(NOT TARNWICK_UNITY OR batch LESS 2)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # Included into a unity source, a file counts as a header, and GCC then warns of every type of its own
    # that uses its anonymous namespace; compiled alone it would not.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    # X11's headers define macros (Bool, Status, None) that break Qt's headers and ours when they come later
    # in the same compile, so a source that includes them compiles alone. A test source takes them from
    # Tests/Support/Desktop/Xlib.hpp instead and shares a compile: Xlib comes first, its macros are undefined
    # before each source, and that header brings them back for the one that includes it.
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
        file(STRINGS ${source} x11 REGEX "^#include (<X11/|\"Tests/Support/Desktop/(Xlib|IslandDesktop).hpp\"|\"Tarnwick/Files/PaneDesktop/tests/FilesPaneDesktopFixture.hpp\")")
        if(x11 AND source MATCHES "/tests/[^/]*$" AND NOT x11 MATCHES "<X11/")
            set_target_properties(${target} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE
                                  "#include \"Tests/Support/Desktop/XlibMacrosOff.hpp\"")
        elseif(x11)
            set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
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

# View files compile with UI/UI.hpp precompiled: every source of <target>, whatever it includes. With shared
# layers the header is compiled once for all libraries and once (with GoogleTest) for all test programs,
# not once a target (some 15 s each, 48 times). GCC takes a precompiled header only where -fPIC and -fPIE
# are set as they were when it was made: shared libraries and the Qt backend's programs carry -fPIC, so
# every test program of the view layer does too.
function(tarnwick_view_header target)
    get_target_property(type ${target} TYPE)
    if(NOT TARNWICK_SHARED_LAYERS)
        target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/UI/UI.hpp)
    elseif(type STREQUAL "EXECUTABLE")
        if(NOT TARGET TarnwickTestViewHeader)
            add_library(TarnwickTestViewHeader OBJECT ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeader.cpp)
            target_include_directories(TarnwickTestViewHeader PRIVATE ${PROJECT_SOURCE_DIR})
            target_link_libraries(TarnwickTestViewHeader PRIVATE TarnwickPlatform GTest::gtest)
            target_compile_options(TarnwickTestViewHeader PRIVATE -fPIC)
            target_precompile_headers(TarnwickTestViewHeader PRIVATE ${PROJECT_SOURCE_DIR}/UI/UI.hpp <gtest/gtest.h>)
            tarnwick_pch_launcher(TarnwickTestViewHeader)
        endif()
        target_compile_options(${target} PRIVATE -fPIC)
        target_precompile_headers(${target} REUSE_FROM TarnwickTestViewHeader)
    else()
        if(NOT TARGET TarnwickViewHeader)
            add_library(TarnwickViewHeader OBJECT ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeader.cpp)
            target_include_directories(TarnwickViewHeader PRIVATE ${PROJECT_SOURCE_DIR})
            target_link_libraries(TarnwickViewHeader PRIVATE TarnwickPlatform)
            set_target_properties(TarnwickViewHeader PROPERTIES POSITION_INDEPENDENT_CODE ON)
            target_precompile_headers(TarnwickViewHeader PRIVATE ${PROJECT_SOURCE_DIR}/UI/UI.hpp)
            tarnwick_pch_launcher(TarnwickViewHeader)
        endif()
        target_precompile_headers(${target} REUSE_FROM TarnwickViewHeader)
    endif()
    tarnwick_pch_launcher(${target})
endfunction()

# Test programs outside the view layer compile with GoogleTest precompiled, made once for all of them.
function(tarnwick_test_header target)
    if(NOT TARNWICK_SHARED_LAYERS)
        return()
    endif()
    if(NOT TARGET TarnwickTestHeader)
        add_library(TarnwickTestHeader OBJECT ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeader.cpp)
        target_link_libraries(TarnwickTestHeader PRIVATE GTest::gtest)
        target_compile_options(TarnwickTestHeader PRIVATE -fPIC)
        target_compile_definitions(TarnwickTestHeader PRIVATE _REENTRANT)
        target_precompile_headers(TarnwickTestHeader PRIVATE <gtest/gtest.h>)
        tarnwick_pch_launcher(TarnwickTestHeader)
    endif()
    # The C library's headers read _REENTRANT, which the Qt and GLib programs are given: every user is given
    # it too (it changes nothing in today's C library), so one header serves them all.
    target_compile_options(${target} PRIVATE -fPIC)
    target_compile_definitions(${target} PRIVATE _REENTRANT)
    target_precompile_headers(${target} REUSE_FROM TarnwickTestHeader)
    tarnwick_pch_launcher(${target})
endfunction()

# ccache keeps a compile that uses a precompiled header only with these two allowances.
function(tarnwick_pch_launcher target)
    if(CCACHE_PROGRAM)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
                              "env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
    endif()
endfunction()
