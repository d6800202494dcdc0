# What `cmake --install` puts where, and the Debian package that CPack makes of it. The manual
# page, xscreensaver's description and the icons are made at build time by the program's own
# tools, from the settings table and the icon's pixels.
include(GNUInstallDirs)

# The Debian package's layout: a compressed manual page and the package's changelog.
option(MXQ_DEBIAN_PACKAGE "Install as the Debian package wants it" OFF)

set(MXQ_GENERATED ${CMAKE_BINARY_DIR}/generated)
# The manual page's date: the newest release's, as the AppStream metainfo gives it.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/org.mxq.mxq.metainfo.xml MXQ_RELEASE REGEX "<release version=" LIMIT_COUNT 1)
string(REGEX MATCH "date=\"([0-9-]+)\"" MXQ_RELEASE "${MXQ_RELEASE}")
set(MXQ_DATE ${CMAKE_MATCH_1})
if(NOT MXQ_DATE)
  message(FATAL_ERROR "data/org.mxq.mxq.metainfo.xml names no release date")
endif()
set(MXQ_ICON_SIZES 32 64 128)

set(generated ${MXQ_GENERATED}/mxq.6 ${MXQ_GENERATED}/mxq.xml)
add_custom_command(OUTPUT ${MXQ_GENERATED}/mxq.6
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MXQ_GENERATED}
  COMMAND mxq-docs man ${PROJECT_VERSION} ${MXQ_DATE} > ${MXQ_GENERATED}/mxq.6
  DEPENDS mxq-docs VERBATIM)
add_custom_command(OUTPUT ${MXQ_GENERATED}/mxq.xml
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MXQ_GENERATED}
  COMMAND mxq-docs xscreensaver > ${MXQ_GENERATED}/mxq.xml
  DEPENDS mxq-docs VERBATIM)
foreach(size ${MXQ_ICON_SIZES})
  add_custom_command(OUTPUT ${MXQ_GENERATED}/icon-${size}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MXQ_GENERATED}
    COMMAND mxq-render icon ${size} ${MXQ_GENERATED}/icon-${size}.png
    DEPENDS mxq-render VERBATIM)
  list(APPEND generated ${MXQ_GENERATED}/icon-${size}.png)
endforeach()
if(MXQ_DEBIAN_PACKAGE)
  add_custom_command(OUTPUT ${MXQ_GENERATED}/mxq.6.gz ${MXQ_GENERATED}/changelog.gz
    COMMAND gzip -9n -c ${MXQ_GENERATED}/mxq.6 > ${MXQ_GENERATED}/mxq.6.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/data/changelog > ${MXQ_GENERATED}/changelog.gz
    DEPENDS ${MXQ_GENERATED}/mxq.6 ${PROJECT_SOURCE_DIR}/data/changelog VERBATIM)
  list(APPEND generated ${MXQ_GENERATED}/mxq.6.gz ${MXQ_GENERATED}/changelog.gz)
endif()
add_custom_target(mxq-installed-files ALL DEPENDS ${generated})

install(TARGETS mxq RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The saver alone, the one the idle watcher runs: the same saver that mxq runs itself.
install(TARGETS mxq-saver RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/mxq)
# The idle watcher, which mxq hands --idle to.
install(TARGETS mxq-idle RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/mxq)
# Setup mode, which mxq hands /c to: the one program with the toolkit.
install(TARGETS mxq-setup RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/mxq)
if(MXQ_DEBIAN_PACKAGE)
  install(FILES ${MXQ_GENERATED}/mxq.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${MXQ_GENERATED}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME changelog.Debian.gz)
else()
  install(FILES ${MXQ_GENERATED}/mxq.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()
install(FILES data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/org.mxq.mxq.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The idle watcher at login, for a user to enable (copied into ~/.config/autostart): not in
# /etc/xdg/autostart, which would start it for every user of the machine.
install(FILES data/mxq-idle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/mxq)

# The daemons run savers only from their hack folders: xscreensaver looks in libexec/xscreensaver
# (and on PATH), mate-screensaver only in /usr/libexec/xscreensaver and its own folders, and only
# when a theme's Exec names the program there. A link to the program sits in that folder, and
# mate-screensaver's theme names the link, with the prefix of the install (written then, as
# `cmake --install --prefix` and CPack choose it).
set(MXQ_HACK_DIR ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
file(RELATIVE_PATH MXQ_HACK_TO_PROGRAM /prefix/${MXQ_HACK_DIR} /prefix/${CMAKE_INSTALL_BINDIR}/mxq)
install(CODE "
  set(hack \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MXQ_HACK_DIR}\")
  file(MAKE_DIRECTORY \"\${hack}\")
  file(CREATE_LINK ${MXQ_HACK_TO_PROGRAM} \"\${hack}/mxq\" SYMBOLIC)
  file(READ \"${PROJECT_SOURCE_DIR}/data/mxq-screensaver.desktop\" entry)
  string(REPLACE @MXQ_HACK@ \"\${CMAKE_INSTALL_PREFIX}/${MXQ_HACK_DIR}/mxq\" entry \"\${entry}\")
  file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/screensavers/mxq.desktop\"
       \"\${entry}\")
  message(STATUS \"Installing: \${hack}/mxq -> ${MXQ_HACK_TO_PROGRAM}\")
")
install(FILES data/org.mxq.mxq.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${MXQ_GENERATED}/mxq.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
foreach(size ${MXQ_ICON_SIZES})
  install(FILES ${MXQ_GENERATED}/icon-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME mxq.png)
endforeach()

# cpack -G DEB
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mxq)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The MXQ developers <mxq@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "swarm of coloured bugs crawling over a black screen")
set(CPACK_PACKAGE_DESCRIPTION "MXQ is a screen saver: a swarm of coloured bugs crawls over a
black screen, each bug leaning toward a target that wanders on its own
and bouncing off whatever is already drawn. It covers every monitor,
runs on its own or inside xscreensaver, xsecurelock and
mate-screensaver, and has a setup dialog.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: Qt's X11 platform plugin is loaded at run time, and the dialog
# needs a font to show its text.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_ENHANCES "xscreensaver, xsecurelock")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
