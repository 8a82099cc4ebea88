# Helpers shared by every subsystem's CMakeLists.

# Compiler warnings for the project's own targets (not for third-party headers).
function(keyglide_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(KEYGLIDE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# keyglide_library(<name> SOURCES ... LIBS ...)
# One static library per subsystem; headers are included as "<subsystem>/<file>.h".
function(keyglide_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    keyglide_warnings(${name})
endfunction()

# keyglide_test(<name> LABEL <subsystem> SOURCES ... LIBS ... [ENVIRONMENT ...] [FIXTURES ...] [TIMEOUT s])
# A Qt Test executable registered with CTest under its subsystem's label. Widgets render
# offscreen unless the test sets QT_QPA_PLATFORM itself.
function(keyglide_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;FIXTURES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    keyglide_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABEL}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${ARG_ENVIRONMENT}")
    if(ARG_FIXTURES)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
    endif()
endfunction()

# keyglide_benchmark(<name> SOURCES ... LIBS ...)
# A Google Benchmark executable; built by the normal build, run by hand.
function(keyglide_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
    keyglide_warnings(${name})
endfunction()
