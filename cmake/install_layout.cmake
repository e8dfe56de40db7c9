# The installation (cmake --install) and the Debian package made of it
# (cmake --build build --target package):
#   NORVANE_INSTALL_APP_DIR (/opt/norvane)  the programs and the delivered data,
#                                           written by the package manager only
#   PREFIX/bin                              the commands, links into that folder
#   PREFIX/share/applications               the menu entries
#   PREFIX/share/icons/hicolor              the icon, drawn at the usual sizes
#   PREFIX/share/metainfo                   the AppStream description
#   PREFIX/share/man/man1                   the manual pages of the tools
# The installed folder holds "delivered.lst", the files each user's own
# application folder is made from (src/platform/user_application_folder.h);
# a build folder has none and stays the application folder itself.
include(GNUInstallDirs)

set(NORVANE_INSTALL_APP_DIR "/opt/norvane" CACHE PATH
    "Installed folder of the programs and their delivered data (an absolute path without blanks)")

set(norvane_install_staging ${CMAKE_BINARY_DIR}/install-staging)
file(MAKE_DIRECTORY ${norvane_install_staging}/bin)
set(norvane_delivered "")

# norvane_install_program(TARGET [LINKED] [DESKTOP_ENTRY ID] [COMMAND NAME])
#   LINKED         the program is linked into each user's application folder,
#                  where the product starts it from (the windowed programs)
#   DESKTOP_ENTRY  its menu entry, data/desktop/ID.desktop.in
#   COMMAND        its command on the PATH
function(norvane_install_program target)
  cmake_parse_arguments(ARG "LINKED" "DESKTOP_ENTRY;COMMAND" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${NORVANE_INSTALL_APP_DIR})
  get_target_property(file ${target} OUTPUT_NAME)
  if(NOT file)
    set(file ${target})
  endif()
  if(ARG_LINKED)
    set(norvane_delivered "${norvane_delivered}link ${file}\n" PARENT_SCOPE)
  endif()
  if(ARG_DESKTOP_ENTRY)
    configure_file(${PROJECT_SOURCE_DIR}/data/desktop/${ARG_DESKTOP_ENTRY}.desktop.in
                   ${norvane_install_staging}/${ARG_DESKTOP_ENTRY}.desktop @ONLY)
    install(FILES ${norvane_install_staging}/${ARG_DESKTOP_ENTRY}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
  if(ARG_COMMAND)
    file(CREATE_LINK ${NORVANE_INSTALL_APP_DIR}/${file} ${norvane_install_staging}/bin/${ARG_COMMAND} SYMBOLIC)
    install(FILES ${norvane_install_staging}/bin/${ARG_COMMAND} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

norvane_install_program(norvaneantimalware LINKED DESKTOP_ENTRY invalid.norvane.AntiMalware COMMAND norvane-antimalware)
norvane_install_program(norvaneserv LINKED)
norvane_install_program(nvlive LINKED DESKTOP_ENTRY invalid.norvane.LiveUpdate)
norvane_install_program(norvane-scan COMMAND norvane-scan)
norvane_install_program(norvane-sig COMMAND norvane-sig)
norvane_install_program(norvane-reg COMMAND norvane-reg)
norvane_install_program(norvane-fetch COMMAND norvane-fetch)
norvane_install_program(norvane-lnk COMMAND norvane-lnk)

# The delivered data: the enciphered lists and the language files.
install(FILES ${NORVANE_APP_DIR}/data.sig ${NORVANE_APP_DIR}/data2.sig DESTINATION ${NORVANE_INSTALL_APP_DIR})
string(APPEND norvane_delivered "copy data.sig\ncopy data2.sig\n")
file(GLOB norvane_language_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/lang/*.ini)
install(FILES ${norvane_language_files} DESTINATION ${NORVANE_INSTALL_APP_DIR}/lang)
foreach(language IN LISTS norvane_language_files)
  cmake_path(GET language FILENAME name)
  string(APPEND norvane_delivered "copy lang/${name}\n")
endforeach()
file(CONFIGURE OUTPUT ${norvane_install_staging}/delivered.lst CONTENT "${norvane_delivered}")
install(FILES ${norvane_install_staging}/delivered.lst DESTINATION ${NORVANE_INSTALL_APP_DIR})

# The icon: the product's picture, as drawn and at the theme's usual sizes.
set(norvane_icon_source ${PROJECT_SOURCE_DIR}/data/pictures/app_icon.svg)
set(norvane_icons)
foreach(size 16 22 24 32 48 64 128 256)
  set(icon ${norvane_install_staging}/icons/${size}/norvane-antimalware.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${norvane_install_staging}/icons/${size}
    COMMAND norvane-render-icon ${norvane_icon_source} ${size} ${icon}
    DEPENDS norvane-render-icon ${norvane_icon_source}
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND norvane_icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${norvane_icon_source} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME norvane-antimalware.svg)

# The manual pages, compressed as Debian keeps them.
set(norvane_man_pages)
foreach(page norvane-scan norvane-sig norvane-reg)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  set(packed ${norvane_install_staging}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${norvane_install_staging}/man
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${packed}
    DEPENDS ${source}
    COMMENT "Packing the manual page of ${page}"
    VERBATIM)
  list(APPEND norvane_man_pages ${packed})
  install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(norvane_install_files ALL DEPENDS ${norvane_icons} ${norvane_man_pages})

configure_file(${PROJECT_SOURCE_DIR}/data/desktop/invalid.norvane.AntiMalware.metainfo.xml.in
               ${norvane_install_staging}/invalid.norvane.AntiMalware.metainfo.xml @ONLY)
install(FILES ${norvane_install_staging}/invalid.norvane.AntiMalware.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package: its dependencies come from the libraries the programs
# link (dpkg-shlibdeps); the desktop's icon and menu caches are refreshed by
# the triggers of the packages that own them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvane-antimalware)
set(CPACK_PACKAGE_VENDOR Norvane)
set(CPACK_PACKAGE_CONTACT "${NORVANE_SUPPORT_EMAIL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Anti-malware scanner for the desktop")
set(CPACK_PACKAGE_DESCRIPTION "Norvane Anti Malware identifies files by the MD5 digest of their content and
compares it with lists of known-clean files, known threats and files the user
marked safe. It scans running programs, system folders and chosen folders,
quarantines threats, watches new programs and USB drives from the notification
area, and brings a command-line scanner for servers and scripts.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Norvane <${NORVANE_SUPPORT_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${NORVANE_WEB_SITE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
