# Installs the whole build into a fresh prefix: exactly the files the Debian package holds under
# /usr land there, and the installed program answers on its own.
# Run with -DBINARY_DIR=<build> -DPREFIX=<scratch folder> -DCONTENTS=<the package's contents list>.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

file(STRINGS "${CONTENTS}" files REGEX "^-")
set(expected)
foreach(line IN LISTS files)
    string(REGEX REPLACE "^.* \\./usr/" "" path "${line}")
    list(APPEND expected "${path}")
endforeach()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()

execute_process(
    COMMAND "${PREFIX}/bin/keyglide" --version
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "^Keyglide [0-9]")
    message(FATAL_ERROR "the installed program did not answer --version (${result}): ${output}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
