# Installs lumarek as a Linux desktop program and describes its Debian package
# (cpack -G DEB in the build folder).
if(NOT TARGET lumarek)
    return()
endif()

set(LUMAREK_APP_ID io.github.lumarek.Lumarek)
set(LUMAREK_MAINTAINER "Lumarek developers <lumarek@users.noreply.github.com>"
    CACHE STRING "Maintainer of the Debian package, as Name <address>")
set(LUMAREK_COPYRIGHT_YEAR 2026)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

# An installed copy finds its data relative to its own folder, so that one installed under
# any prefix (cmake --install --prefix, a .deb unpacked elsewhere) reads its own help page.
file(RELATIVE_PATH datadir_from_bindir ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/lumarek)
target_compile_definitions(lumarek_settings PUBLIC
    LUMAREK_DATADIR_FROM_BINDIR="${datadir_from_bindir}")

# Icons: the SVG is the source; the PNGs of the hicolor sizes are drawn from it at build time.
set(LUMAREK_ICON_SIZES 16 22 24 32 48 64 128 256)
set(icon_svg ${packaging}/icons/${LUMAREK_APP_ID}.svg)
find_program(RSVG_CONVERT rsvg-convert)
set(icon_pngs)
if(RSVG_CONVERT)
    foreach(size ${LUMAREK_ICON_SIZES})
        set(png ${generated}/icons/${size}x${size}/${LUMAREK_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
            COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
            DEPENDS ${icon_svg} VERBATIM)
        list(APPEND icon_pngs ${png})
        install(FILES ${png}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
else()
    message(WARNING "rsvg-convert (Debian package librsvg2-bin) not found: "
                    "only the scalable icon is installed")
endif()

# Debian wants manual pages and changelogs gzipped without a time stamp.
set(manpage_gz ${generated}/lumarek.1.gz)
add_custom_command(OUTPUT ${manpage_gz}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${packaging}/lumarek.1 ${manpage_gz}
    DEPENDS ${packaging}/lumarek.1 VERBATIM)
configure_file(${packaging}/debian/changelog.in ${generated}/changelog @ONLY)
configure_file(${packaging}/debian/copyright.in ${generated}/copyright @ONLY)
set(changelog_gz ${generated}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${generated}/changelog ${changelog_gz}
    DEPENDS ${generated}/changelog VERBATIM)

set(flash_manpage_gz ${generated}/lumarek-flash.1.gz)
add_custom_command(OUTPUT ${flash_manpage_gz}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${packaging}/lumarek-flash.1 ${flash_manpage_gz}
    DEPENDS ${packaging}/lumarek-flash.1 VERBATIM)

add_custom_target(lumarek_packaging_files ALL
    DEPENDS ${icon_pngs} ${manpage_gz} ${flash_manpage_gz} ${changelog_gz})

# Read-only relocations once loaded, as Debian builds its own programs.
target_link_options(lumarek PRIVATE -Wl,-z,relro -Wl,-z,now)
target_link_options(lumarek-flash PRIVATE -Wl,-z,relro -Wl,-z,now)
install(TARGETS lumarek lumarek-flash RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/Help.html ${packaging}/Lumarek.INI
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lumarek)
install(FILES ${packaging}/${LUMAREK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/${LUMAREK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${manpage_gz} ${flash_manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion loads completions on demand.
install(FILES ${packaging}/completion/lumarek-flash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${packaging}/60-lumarek.rules DESTINATION lib/udev/rules.d)
install(FILES ${generated}/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumarek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The lumarek developers")
set(CPACK_PACKAGE_CONTACT ${LUMAREK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control program for a two-channel USB charging board")
set(CPACK_PACKAGE_DESCRIPTION
    "Desktop control program for the Riva VuRa Ruvuzor, a USB charging board
with two lithium-polymer charger channels. It identifies the board,
switches each charger on and off, sets and stores charge currents, shows
the chargers' state once a second, and upgrades the board's firmware
through its USB HID bootloader from an Intel HEX file. lumarek-flash does
the firmware upgrade from the command line, for one board or every board
on a hub at once, following each through its bootloader by its USB port.
A virtual board (lumarek --virtual-board) lets the program run without
hardware. A udev rule gives the user at the seat access to the board and
its bootloader.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LUMAREK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; Qt's platform plugins are loaded at run time, so
# no library link names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Wayland is the default session of GNOME and KDE; without its plugin Qt falls back to X11
# through Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging}/debian/postinst ${packaging}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package's folders are 0755 whatever the umask of the user who builds it (Debian 13 gives
# ordinary users 0002).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
