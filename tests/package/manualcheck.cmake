# The packaged manual page renders without a warning from man or groff, and documents every
# option the packaged program's --help lists.
# Run with -DPACKAGE=<.deb> -DSCRATCH=<folder>.
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND dpkg-deb -x "${PACKAGE}" "${SCRATCH}" RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed (${result}): ${error}")
endif()

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8
        man --warnings -l "${SCRATCH}/usr/share/man/man1/keyglide.1.gz"
    RESULT_VARIABLE result OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man -l keyglide.1.gz (${result}) warned:\n${warnings}")
endif()

execute_process(COMMAND "${SCRATCH}/usr/bin/keyglide" --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "keyglide --help failed (${result})")
endif()
string(REGEX MATCHALL "\n +(-[a-zA-Z], )?--[a-z-]+" options "${help}")
if(NOT options)
    message(FATAL_ERROR "keyglide --help lists no options:\n${help}")
endif()
# man may hyphenate or replace hyphens with U+2010 at a line's end; compare words without them.
string(REGEX REPLACE "[\n ]+" " " page "${page}")
string(REPLACE "‐" "-" page "${page}")
foreach(option IN LISTS options)
    string(REGEX REPLACE "^.*(--[a-z-]+)$" "\\1" option "${option}")
    string(FIND "${page}" "${option}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the manual page does not describe ${option}")
    endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
