if(LUMAREK_FUZZ)
    return()
endif()

# The sample firmware for the virtual board, generated at build time beside the program.
add_executable(lumarek_firmware_gen sim/tools/SampleFirmwareGen.cpp)
target_include_directories(lumarek_firmware_gen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

set(LUMAREK_SAMPLE_FIRMWARE ${CMAKE_BINARY_DIR}/bin/sample-firmware-2.0.hex)
add_custom_command(OUTPUT ${LUMAREK_SAMPLE_FIRMWARE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
    COMMAND lumarek_firmware_gen ${LUMAREK_SAMPLE_FIRMWARE} 2 0
    DEPENDS lumarek_firmware_gen
    COMMENT "Generating the sample firmware 2.0 for the virtual board")
add_custom_target(lumarek_sample_firmware ALL DEPENDS ${LUMAREK_SAMPLE_FIRMWARE})
