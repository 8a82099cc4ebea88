# The package holds exactly the expected files and folders, each with its mode and owned by root.
# Run with -DPACKAGE=<.deb> -DEXPECTED=<list of "mode owner path" lines>.
execute_process(COMMAND dpkg-deb --contents "${PACKAGE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --contents failed (${result}): ${error}")
endif()

# "-rw-r--r-- root/root  1234 2026-12-16 10:00 ./usr/..." becomes "-rw-r--r-- root/root ./usr/...".
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(actual)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^ ]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ (.+)$")
        message(FATAL_ERROR "unexpected line from dpkg-deb: ${line}")
    endif()
    list(APPEND actual "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
endforeach()

file(STRINGS "${EXPECTED}" expected REGEX "^[^#]")
list(SORT actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${actual})
    set(extra ${actual})
    list(REMOVE_ITEM extra ${expected})
    list(JOIN missing "\n  " missing)
    list(JOIN extra "\n  " extra)
    message(FATAL_ERROR "the package differs from ${EXPECTED}\nmissing:\n  ${missing}\n"
                        "unexpected:\n  ${extra}")
endif()
