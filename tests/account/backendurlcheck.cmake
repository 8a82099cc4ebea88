# Configure-time check of KEYGLIDE_BACKEND_URL: each case of backendurls.txt runs
# cmake/KeyglideBackend.cmake in a separate CMake process and expects it to accept or stop.
# Run with -DSOURCE_DIR=<repository>.

cmake_minimum_required(VERSION 3.25)

# The cases, shared with the program's own check: "accept <url>" or "refuse <url>" per line.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/backendurls.txt" cases REGEX "^(accept|refuse) ")
set(accepted "")
set(refused "")
foreach(line IN LISTS cases)
    string(REGEX REPLACE "^(accept|refuse) (.*)$" "\\2" url "${line}")
    if(line MATCHES "^accept ")
        list(APPEND accepted "${url}")
    else()
        list(APPEND refused "${url}")
    endif()
endforeach()

set(probe "${CMAKE_CURRENT_BINARY_DIR}/backendurlprobe.cmake")
file(WRITE "${probe}" "set(PROJECT_SOURCE_DIR \"${SOURCE_DIR}\")\ninclude(\"${SOURCE_DIR}/cmake/KeyglideBackend.cmake\")\n")

set(failures "")
foreach(expected accepted refused)
    foreach(url IN LISTS ${expected})
        execute_process(COMMAND ${CMAKE_COMMAND} "-DKEYGLIDE_BACKEND_URL=${url}" -P "${probe}"
                        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
        if((expected STREQUAL "accepted") AND NOT result EQUAL 0)
            string(APPEND failures "  refused but valid: ${url}\n")
        elseif((expected STREQUAL "refused") AND result EQUAL 0)
            string(APPEND failures "  accepted but invalid: ${url}\n")
        endif()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "backend URL check:\n${failures}")
endif()
