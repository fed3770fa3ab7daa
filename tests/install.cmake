# Tests of the product as installed and packaged (included by tests/CMakeLists.txt).

# The udev rule, read as udev reads it; for systems whose udevadm cannot "verify".
add_test(NAME packaging.udev_rule
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_udev_rules.sh
                 ${CMAKE_SOURCE_DIR}/packaging/60-lumarek.rules
                 ${CMAKE_SOURCE_DIR}/packaging/Lumarek.INI)

# Installs into a temporary prefix and starts the installed program on the virtual board.
if(TARGET lumarek)
    add_test(NAME packaging.install
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/install_test.sh
                     ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(packaging.install PROPERTIES TIMEOUT 300)
endif()

# The program under a headless Wayland compositor, connected to the virtual board.
if(TARGET lumarek)
    add_test(NAME packaging.wayland
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/wayland_test.sh
                     $<TARGET_FILE:lumarek>)
    set_tests_properties(packaging.wayland PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
