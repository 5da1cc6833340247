# Runs the LUT image generator into the build tree and compares its output with the
# package file that the program embeds, byte for byte.
#   cmake -DGENERATOR=... -DOUTPUT=... -DCOMMITTED=... -P compare_lut_package.cmake
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${GENERATOR}" "${OUTPUT}" RESULT_VARIABLE generated TIMEOUT 30)
if(NOT generated EQUAL 0)
    message(FATAL_ERROR "lut-image-generator failed: ${generated}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${COMMITTED}"
    RESULT_VARIABLE different)
if(NOT different EQUAL 0)
    message(FATAL_ERROR "${COMMITTED} differs from the generator's output ${OUTPUT}; "
                        "write it again with: lut-image-generator res/lut_package.bin")
endif()
