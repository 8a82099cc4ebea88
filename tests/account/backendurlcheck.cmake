# Configure-time check of KEYGLIDE_BACKEND_URL: each case runs cmake/KeyglideBackend.cmake in a
# separate CMake process and expects it to accept or stop. Run with -DSOURCE_DIR=<repository>.
set(accepted
    "http://127.0.0.1:54321"
    "http://localhost:54321"
    "http://[::1]:54321"
    "https://abcd.supabase.co"
    "https://abcd.supabase.co/"
    "https://api.example.com:8443/base")
set(refused
    "http://abcd.supabase.co"
    "http://127.0.0.1.example.com"
    "http://10.0.0.1:54321"
    "ftp://abcd.supabase.co"
    "https://"
    "https://abcd..supabase.co"
    "https://abcd.supabase.co/a\"b"
    "https://abcd supabase.co"
    "http://127.0.0.1:99999"
    "abcd.supabase.co")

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
