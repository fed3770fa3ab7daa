# The real HID path: the hidapi + udev controller against the board and its bootloader as
# kernel uhid devices, inside a Debian kernel under QEMU (tests/uhid/run-guest.sh). The kernel
# package is fetched once into the build folder. Skipped when QEMU or the kernel cannot be had.
file(GLOB uhid_device_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/uhid/device/*.cpp)
add_executable(lumarek-uhid-devices ${uhid_device_sources})

file(GLOB uhid_road_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/uhid/road/*.cpp)
add_executable(uhid_road_test ${uhid_road_sources} ${CMAKE_CURRENT_SOURCE_DIR}/support/core_main.cpp)
target_include_directories(uhid_road_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(uhid_road_test PRIVATE lumarek_link GTest::gtest)

add_test(NAME uhid_guest_hid_road
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/uhid/run-guest.sh
                 --devices $<TARGET_FILE:lumarek-uhid-devices>
                 --test $<TARGET_FILE:uhid_road_test>
                 --cache ${CMAKE_BINARY_DIR}/uhid-cache)
set_tests_properties(uhid_guest_hid_road PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240
                     RUN_SERIAL TRUE)
