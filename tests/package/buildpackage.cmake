# Configures the package preset's Release build of the program alone into a folder of its own,
# builds it and packs it with CPack, as scripts/package does. Its compiler flags match the
# release-tests preset's, so the compiler cache serves the objects when that preset was built first.
# Run with -DSOURCE_DIR= -DBINARY_DIR= -DCXX_COMPILER= -DCPACK_COMMAND= -DBACKEND_URL=
# -DPUBLISHABLE_KEY= -DPACKAGE=<the .deb the build must write>.
file(REMOVE "${PACKAGE}")

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${output}")
    endif()
endfunction()

run(configure ${CMAKE_COMMAND} -S "${SOURCE_DIR}" --preset package -B "${BINARY_DIR}"
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DKEYGLIDE_BACKEND_URL=${BACKEND_URL}"
    "-DKEYGLIDE_PUBLISHABLE_KEY=${PUBLISHABLE_KEY}")
run(build ${CMAKE_COMMAND} --build "${BINARY_DIR}" --target keyglide_package_files)
run(cpack ${CMAKE_COMMAND} -E chdir "${BINARY_DIR}" ${CPACK_COMMAND} --config CPackConfig.cmake)

if(NOT EXISTS "${PACKAGE}")
    file(GLOB written "${BINARY_DIR}/*.deb")
    message(FATAL_ERROR "no ${PACKAGE}; the build wrote: ${written}")
endif()
