# The real USB path: the board and its bootloader as genuine USB HID devices (configfs HID
# gadgets on dummy_hcd) inside a Debian kernel under QEMU (tests/gadget/run-guest.sh). The
# window's stories and lumarek-flash run on them as an ordinary user, through usbhid and
# hidraw, with ports named by their USB parents. Skipped when QEMU or the kernel cannot be
# had; the same kernel package as the uhid test, fetched once into the build folder.
file(GLOB gadget_device_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gadget/device/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/guest/device/*.cpp)
add_executable(lumarek-gadget-devices ${gadget_device_sources})
target_include_directories(lumarek-gadget-devices PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gadget
                                                       ${CMAKE_CURRENT_SOURCE_DIR}/guest/device)
target_link_libraries(lumarek-gadget-devices PRIVATE lumarek_sim)

if(TARGET lumarek-flash)
    # Made by the uhid test's rules (uhid.cmake): the 2.0 image with another version record.
    set(gadget_next_firmware ${CMAKE_BINARY_DIR}/uhid-firmware/sample-firmware-2.1.hex)
    add_test(NAME gadget_guest_usb_road
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gadget/run-guest.sh
                     --devices $<TARGET_FILE:lumarek-gadget-devices>
                     --scenarios $<TARGET_FILE:uhid_road_scenarios>
                     --flash $<TARGET_FILE:lumarek-flash>
                     --firmware ${CMAKE_BINARY_DIR}/bin/sample-firmware-2.0.hex
                     --firmware-next ${gadget_next_firmware}
                     --cache ${CMAKE_BINARY_DIR}/gadget-cache
                     --results ${CMAKE_BINARY_DIR}/gadget-results)
    set_tests_properties(gadget_guest_usb_road PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
                         RUN_SERIAL TRUE)
endif()
