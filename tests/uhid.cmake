# The real HID path: the hidapi + udev controller and the program's windows against the
# virtual bench's board and bootloader presented as kernel uhid devices, inside a Debian
# kernel under QEMU (tests/uhid/run-guest.sh). The kernel package is fetched once into the
# build folder. Skipped when QEMU or the kernel cannot be had.
file(GLOB uhid_shared_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/uhid/shared/*.cpp)

file(GLOB uhid_device_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/uhid/device/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/guest/device/*.cpp)
add_executable(lumarek-uhid-devices ${uhid_device_sources})
target_include_directories(lumarek-uhid-devices PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/uhid
                                                       ${CMAKE_CURRENT_SOURCE_DIR}/guest/device)
target_link_libraries(lumarek-uhid-devices PRIVATE lumarek_sim)

file(GLOB uhid_road_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/uhid/road/*.cpp)
add_executable(uhid_road_test ${uhid_road_sources} ${uhid_shared_sources}
                              ${CMAKE_CURRENT_SOURCE_DIR}/support/core_main.cpp)
target_include_directories(uhid_road_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/uhid)
target_link_libraries(uhid_road_test PRIVATE lumarek_link lumarek_sim GTest::gtest)

# The user's stories on the program's windows, on either transport: in-process on the virtual
# bench here, and in the test machine through hidapi against the uhid devices.
set(uhid_sample_firmware ${CMAKE_BINARY_DIR}/bin/sample-firmware-2.0.hex)
file(GLOB uhid_scenario_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/uhid/app/*.cpp)
add_executable(uhid_road_scenarios ${uhid_scenario_sources} ${uhid_shared_sources}
                                   ${CMAKE_CURRENT_SOURCE_DIR}/support/gui_main.cpp)
target_include_directories(uhid_road_scenarios PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/uhid)
target_link_libraries(uhid_road_scenarios PRIVATE lumarek_app GTest::gtest Qt6::Test)
target_compile_definitions(uhid_road_scenarios PRIVATE
                           LUMAREK_SAMPLE_FIRMWARE="${uhid_sample_firmware}")
add_dependencies(uhid_road_scenarios lumarek_sample_firmware)

add_test(NAME road_scenarios_virtual_bench COMMAND uhid_road_scenarios)
set_tests_properties(road_scenarios_virtual_bench PROPERTIES
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)

# lumarek-flash in the test machine: three boards to 2.0, then one of them to 2.1, an image
# that differs from 2.0 in its version record only.
set(uhid_guest_flash_args)
if(TARGET lumarek-flash)
    set(uhid_next_firmware ${CMAKE_BINARY_DIR}/uhid-firmware/sample-firmware-2.1.hex)
    add_custom_command(OUTPUT ${uhid_next_firmware}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/uhid-firmware
        COMMAND lumarek_firmware_gen ${uhid_next_firmware} 2 1
        DEPENDS lumarek_firmware_gen
        COMMENT "Generating the firmware 2.1 for the test machine's flasher stage")
    add_custom_target(uhid_next_firmware ALL DEPENDS ${uhid_next_firmware})
    set(uhid_guest_flash_args --flash $<TARGET_FILE:lumarek-flash>
                              --firmware-next ${uhid_next_firmware})
endif()

add_test(NAME uhid_guest_hid_road
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/uhid/run-guest.sh
                 --devices $<TARGET_FILE:lumarek-uhid-devices>
                 --test $<TARGET_FILE:uhid_road_test>
                 --scenarios $<TARGET_FILE:uhid_road_scenarios>
                 --cache ${CMAKE_BINARY_DIR}/uhid-cache
                 --firmware ${uhid_sample_firmware}
                 --results ${CMAKE_BINARY_DIR}/uhid-results
                 ${uhid_guest_flash_args})
set_tests_properties(uhid_guest_hid_road PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 540
                     RUN_SERIAL TRUE)
