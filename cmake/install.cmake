# Install rules and the Debian package of the Linux X11 build. The top-level
# CMakeLists.txt includes this once the targets `zuvo` and `zuvo-icon` exist.
# After a build, `cpack -G DEB --config build/linux/CPackConfig.cmake` makes
# the package.
include(GNUInstallDirs)

# The icon in the freedesktop hicolor theme: zuvo-icon draws every size into
# the build tree. Building zuvo draws them too, so a build limited to that
# target still leaves everything the install takes.
set(ZUVO_HICOLOR_DIR ${PROJECT_BINARY_DIR}/hicolor)
add_custom_command(OUTPUT ${ZUVO_HICOLOR_DIR}.stamp
  COMMAND zuvo-icon --png-dir ${ZUVO_HICOLOR_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ZUVO_HICOLOR_DIR}.stamp
  DEPENDS zuvo-icon
  COMMENT "Drawing the hicolor icons"
  VERBATIM)
add_custom_target(zuvo-hicolor-icons ALL DEPENDS ${ZUVO_HICOLOR_DIR}.stamp)
add_dependencies(zuvo zuvo-hicolor-icons)

install(TARGETS zuvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/res/zuvo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${ZUVO_HICOLOR_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
  FILES_MATCHING PATTERN zuvo.png)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_CONTACT "the zuvo authors <zuvo@users.noreply.github.com>")

# What Debian asks of a package's documentation: the copyright in its
# machine-readable form, the licence's text taken from LICENSE (indented, an
# empty line as " ."), and the changelog and the manual page compressed
# without a time stamp, so that the same sources give the same bytes.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ZUVO_LICENCE_TEXT)
string(FIND "${ZUVO_LICENCE_TEXT}" "Permission is hereby granted" ZUVO_LICENCE_START)
string(SUBSTRING "${ZUVO_LICENCE_TEXT}" ${ZUVO_LICENCE_START} -1 ZUVO_LICENCE_TEXT)
string(STRIP "${ZUVO_LICENCE_TEXT}" ZUVO_LICENCE_TEXT)
string(REPLACE "\n\n" "\n.\n" ZUVO_LICENCE_TEXT "${ZUVO_LICENCE_TEXT}")
string(REPLACE "\n" "\n " ZUVO_LICENCE_TEXT " ${ZUVO_LICENCE_TEXT}")
set(ZUVO_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/res/debian/copyright.in ${ZUVO_DOC_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/res/zuvo.1.in ${ZUVO_DOC_DIR}/zuvo.1.in @ONLY)
add_custom_command(OUTPUT ${ZUVO_DOC_DIR}/changelog.gz ${ZUVO_DOC_DIR}/zuvo.1.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/res/debian/changelog ${ZUVO_DOC_DIR}/changelog
  COMMAND ${CMAKE_COMMAND} -E copy ${ZUVO_DOC_DIR}/zuvo.1.in ${ZUVO_DOC_DIR}/zuvo.1
  COMMAND gzip -9nf ${ZUVO_DOC_DIR}/changelog ${ZUVO_DOC_DIR}/zuvo.1
  DEPENDS ${PROJECT_SOURCE_DIR}/res/debian/changelog ${ZUVO_DOC_DIR}/zuvo.1.in
  COMMENT "Compressing the changelog and the manual page"
  VERBATIM)
add_custom_target(zuvo-docs ALL DEPENDS ${ZUVO_DOC_DIR}/changelog.gz ${ZUVO_DOC_DIR}/zuvo.1.gz)
add_dependencies(zuvo zuvo-docs)
install(FILES ${ZUVO_DOC_DIR}/copyright ${ZUVO_DOC_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${ZUVO_DOC_DIR}/zuvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zuvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the zuvo authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "glowing line graphics over the desktop")
# Debian's control file wants the long description in lines of under 80.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A transparent, always-on-top overlay draws animated, glowing line graphics"
  "over whatever is on the screen: a hub spinning silk strands across the"
  "monitors and nine effects around the resting pointer. Its notification-area"
  "icon is the only control.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# dpkg-shlibdeps (dpkg-dev) turns the libraries zuvo links into Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The menu's labels are Chinese; without a CJK font they show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)
