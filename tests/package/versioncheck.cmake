# The program unpacked from the package answers --version with the project's version, and the
# package's control data, metainfo, manual page and changelog name the same version and day.
# Run with -DPACKAGE=<.deb> -DSCRATCH=<folder> -DVERSION=<project version> -DAPP_ID=<application id>.
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND dpkg-deb -x "${PACKAGE}" "${SCRATCH}" RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed (${result}): ${error}")
endif()

set(problems)
function(expect what actual wanted)
    if(NOT "${actual}" STREQUAL "${wanted}")
        set(problems "${problems}\n  ${what}: \"${actual}\", expected \"${wanted}\"" PARENT_SCOPE)
    endif()
endfunction()

function(read_gzip file variable)
    execute_process(COMMAND gzip -dc "${file}" OUTPUT_VARIABLE text RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot decompress ${file}")
    endif()
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${SCRATCH}/usr/bin/keyglide" --version
    OUTPUT_VARIABLE output ERROR_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE)
expect("keyglide --version" "${output}" "Keyglide ${VERSION}")

execute_process(COMMAND dpkg-deb --field "${PACKAGE}" Version
    OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE)
expect("the package's Version" "${output}" "${VERSION}")

file(READ "${SCRATCH}/usr/share/metainfo/${APP_ID}.metainfo.xml" metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\" date=\"([^\"]*)\"" _ "${metainfo}")
expect("the metainfo's latest release" "${CMAKE_MATCH_1}" "${VERSION}")
set(release_date "${CMAKE_MATCH_2}")

read_gzip("${SCRATCH}/usr/share/man/man1/keyglide.1.gz" manual)
string(REGEX MATCH "\\.TH KEYGLIDE 1 \"([^\"]*)\" \"Keyglide ([^\"]*)\"" _ "${manual}")
expect("the manual page's version" "${CMAKE_MATCH_2}" "${VERSION}")
expect("the manual page's date" "${CMAKE_MATCH_1}" "${release_date}")

read_gzip("${SCRATCH}/usr/share/doc/keyglide/changelog.gz" changelog)
string(REGEX MATCH "^keyglide \\(([^)]*)\\)" _ "${changelog}")
expect("the changelog's latest entry" "${CMAKE_MATCH_1}" "${VERSION}")

if(problems)
    message(FATAL_ERROR "versions disagree:${problems}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
