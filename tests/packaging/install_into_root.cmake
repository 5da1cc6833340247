# Installs the build into an empty staging root, as `make install DESTDIR=ROOT` would.
#   cmake -DBUILD_DIR=... -DROOT=... -DPREFIX=/usr -P install_into_root.cmake
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
set(ENV{DESTDIR} ${ROOT})
execute_process(
    COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()
