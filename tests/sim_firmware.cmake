# The sim tests read the generated sample firmware.
if(TARGET test_sim AND TARGET lumarek_sample_firmware)
    add_dependencies(test_sim lumarek_sample_firmware)
endif()
