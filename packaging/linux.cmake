# Linux distribution: the .deb (CPack; `cpack -G DEB` in the build folder, or
# scripts/package-linux.sh) and the per-user self-extracting installer that the self-update
# downloads (target pellora-user-installer, built with the program).
if(NOT PELLORA_GTK OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(PELLORA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/linux)
set(PELLORA_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(PELLORA_APP_ID com.pellora.desktop)

# The hicolor icons, taken from the bundle icons' images drawn at each size.
set(PELLORA_HICOLOR ${PELLORA_PACKAGING_OUT}/hicolor)
set(PELLORA_ICON_SIZES 16 24 32 48 64 128 256)
set(PELLORA_ICON_FILES)
foreach(size ${PELLORA_ICON_SIZES})
  list(APPEND PELLORA_ICON_FILES ${PELLORA_HICOLOR}/${size}x${size}/apps/${PELLORA_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${PELLORA_ICON_FILES}
  COMMAND Python3::Interpreter ${PELLORA_PACKAGING_DIR}/hicolor-icons.py
          ${CMAKE_SOURCE_DIR}/icons/orvane-direct/icon.ico
          ${CMAKE_SOURCE_DIR}/icons/orvane-direct/icon.icns ${PELLORA_HICOLOR}
  DEPENDS ${PELLORA_PACKAGING_DIR}/hicolor-icons.py ${CMAKE_SOURCE_DIR}/icons/orvane-direct/icon.ico
          ${CMAKE_SOURCE_DIR}/icons/orvane-direct/icon.icns
  COMMENT "Writing the hicolor icons"
  VERBATIM)

# Files of the .deb made from templates: the desktop entry (the program is on PATH), the
# changelog and the manual page, compressed without time stamps.
set(PELLORA_DEB_ENTRY ${PELLORA_PACKAGING_OUT}/deb/${PELLORA_APP_ID}.desktop)
file(READ ${PELLORA_PACKAGING_DIR}/${PELLORA_APP_ID}.desktop.in PELLORA_ENTRY_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PELLORA_PACKAGING_DIR}/${PELLORA_APP_ID}.desktop.in)
string(REPLACE "@EXEC@" "pellora" PELLORA_ENTRY_TEXT "${PELLORA_ENTRY_TEXT}")
file(CONFIGURE OUTPUT ${PELLORA_DEB_ENTRY} CONTENT "${PELLORA_ENTRY_TEXT}" @ONLY)
set(VERSION ${PROJECT_VERSION})
configure_file(${PELLORA_PACKAGING_DIR}/changelog.in ${PELLORA_PACKAGING_OUT}/deb/changelog @ONLY)
unset(VERSION)
find_program(PELLORA_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${PELLORA_PACKAGING_OUT}/deb/changelog.gz ${PELLORA_PACKAGING_OUT}/deb/pellora.1.gz
  COMMAND ${PELLORA_GZIP} -9nc ${PELLORA_PACKAGING_OUT}/deb/changelog
          > ${PELLORA_PACKAGING_OUT}/deb/changelog.gz
  COMMAND ${PELLORA_GZIP} -9nc ${PELLORA_PACKAGING_DIR}/pellora.1
          > ${PELLORA_PACKAGING_OUT}/deb/pellora.1.gz
  DEPENDS ${PELLORA_PACKAGING_OUT}/deb/changelog ${PELLORA_PACKAGING_DIR}/pellora.1)
add_custom_target(pellora-package-files ALL
  DEPENDS ${PELLORA_ICON_FILES} ${PELLORA_PACKAGING_OUT}/deb/changelog.gz
          ${PELLORA_PACKAGING_OUT}/deb/pellora.1.gz)

# pellora_user_installer(<target> <program target> <version> <output file>): the per-user
# installer of one program, rebuilt with it.
function(pellora_user_installer target program version output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND Python3::Interpreter ${PELLORA_PACKAGING_DIR}/make-user-installer.py
            --program $<TARGET_FILE:${program}> --web-process $<TARGET_FILE:pellora_web_process>
            --version ${version} --icons ${PELLORA_HICOLOR}
            --desktop-entry ${PELLORA_PACKAGING_DIR}/${PELLORA_APP_ID}.desktop.in
            --objcopy ${CMAKE_OBJCOPY} --output ${output}
    DEPENDS ${program} pellora_web_process ${PELLORA_ICON_FILES}
            ${PELLORA_PACKAGING_DIR}/make-user-installer.py
            ${PELLORA_PACKAGING_DIR}/installer-header.sh
            ${PELLORA_PACKAGING_DIR}/${PELLORA_APP_ID}.desktop.in
    COMMENT "Making the per-user installer ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

set(PELLORA_USER_INSTALLER
    ${PELLORA_PACKAGING_OUT}/dist/pellora-${PROJECT_VERSION}-linux-x86_64.run)
pellora_user_installer(pellora-user-installer pellora ${PROJECT_VERSION} ${PELLORA_USER_INSTALLER})

# What the .deb holds. Nothing else of the project has install rules.
include(GNUInstallDirs)
# The program lives in its own folder with the web-process extension beside it (where it looks for
# it); /usr/bin holds a link to it.
install(TARGETS pellora RUNTIME DESTINATION lib/pellora)
install(TARGETS pellora_web_process LIBRARY DESTINATION lib/pellora/web-process)
file(CREATE_LINK ../lib/pellora/pellora ${PELLORA_PACKAGING_OUT}/deb/pellora SYMBOLIC)
install(FILES ${PELLORA_PACKAGING_OUT}/deb/pellora DESTINATION bin)
install(FILES ${PELLORA_DEB_ENTRY} DESTINATION share/applications)
install(FILES ${PELLORA_PACKAGING_DIR}/${PELLORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${PELLORA_HICOLOR}/ DESTINATION share/icons/hicolor)
install(FILES ${PELLORA_PACKAGING_DIR}/copyright ${PELLORA_PACKAGING_OUT}/deb/changelog.gz
        DESTINATION share/doc/pellora)
install(FILES ${PELLORA_PACKAGING_OUT}/deb/pellora.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellora)
set(CPACK_PACKAGE_VENDOR Pellora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pellora <desktop@pellora.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop program for the Pellora CRM")
set(CPACK_PACKAGE_DIRECTORY ${PELLORA_PACKAGING_OUT}/dist)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pellora.com/)
# CPack writes the summary as the synopsis and indents these lines under it; an empty line
# becomes the paragraph separator " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pellora keeps the Pellora CRM web application in a window of its own, with a
native menu, sign-in windows that close themselves and a window that opens
where it was left. Links to other sites open in the default browser.

A copy installed from this package is updated through the package manager.")
# Dependencies come from the libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
