# `cmake --install` lays out the two programs, the desktop entry, the task file's MIME type and the
# icon; `cpack -G DEB` packs the same tree into a .deb.
include(GNUInstallDirs)

set(QHFB_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(QHFB_ICON_SIZES 16 22 24 32 48 64 128 256)

install(TARGETS qinghe-fenban qhfb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QHFB_PACKAGING}/qinghe-fenban.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QHFB_PACKAGING}/qinghe-fenban-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME qinghe-fenban.xml)
install(FILES ${QHFB_PACKAGING}/icons/qinghe-fenban.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${QHFB_ICON_SIZES})
  install(FILES ${QHFB_PACKAGING}/icons/qinghe-fenban-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME qinghe-fenban.png)
endforeach()

# The copyright file and the changelog, compressed as Debian wants it (no name, no time stamp).
set(QHFB_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${QHFB_CHANGELOG_GZ}
                   COMMAND gzip -9n -c ${QHFB_PACKAGING}/debian/changelog > ${QHFB_CHANGELOG_GZ}
                   DEPENDS ${QHFB_PACKAGING}/debian/changelog VERBATIM)
add_custom_target(qhfb_changelog ALL DEPENDS ${QHFB_CHANGELOG_GZ})
install(FILES ${QHFB_PACKAGING}/debian/copyright ${QHFB_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qinghe-fenban)

set(CPACK_PACKAGE_NAME qinghe-fenban)
set(CPACK_PACKAGE_VENDOR "青禾分班")
set(CPACK_PACKAGE_CONTACT "青禾分班 <support@qinghe-fenban.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "青禾分班: divides the students of a grade into classes evenly")
# The description's lines stay under 80 characters, as Debian wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Imports grades, classes and students from Excel, divides each grade into\n"
       "classes by a serpentine deal over priority items with presets, score-layer\n"
       "balancing and swap optimisation, then lets staff adjust, review, export,\n"
       "print and project the result. The interface is Simplified Chinese.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The libraries come from dpkg-shlibdeps; a Chinese font and Qt's Chinese translations are loaded at
# run time, so no library names them: without them every character is a box and Qt's buttons English.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QHFB_PACKAGING}/debian/postinst ${QHFB_PACKAGING}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
