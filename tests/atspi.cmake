# The program through AT-SPI, as the Orca screen reader reads it: the built program under Xvfb
# with Qt's accessibility bridge on, in a private session bus with the AT-SPI registry, read
# with pyatspi (tests/atspi). Skipped when those packages are missing, unless
# LUMAREK_ATSPI_REQUIRED is set (as .ci/run does): then it fails.
add_test(NAME atspi_main_window
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/atspi/run.sh main_window_atspi.py
                 $<TARGET_FILE:lumarek> ${CMAKE_BINARY_DIR}/atspi-results)
set_tests_properties(atspi_main_window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
