# `cpack -G DEB` in the build tree makes qel_<version>_<arch>.deb from the
# install rules, with the files Debian asks of every package: a
# machine-readable copyright file and a compressed changelog. The packaging
# lives with the program's own source, so in Debian's terms this is a native
# package: its version is the program's, without a Debian revision, and its
# changelog is changelog.gz.
#
# Depends comes from dpkg-shlibdeps, which reads the libraries the program
# links (libstdc++, libc) and names the packages that provide them, with their
# minimum versions. SDL is only recommended: the program loads it when a
# graphics run starts and, without it, ends that run with "No CGA" (status 6),
# so a terminal-only machine need not take in a desktop's worth of libraries.

# The one place the maintainer is named: the package's Maintainer field, the
# copyright file's contact and the changelog's signature.
set(QEL_MAINTAINER "qel maintainers <qel@users.noreply.github.com>"
  CACHE STRING "Maintainer of the Debian package")

set(QEL_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${QEL_DEBIAN_DIR}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${QEL_DEBIAN_DIR}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/add-debian-docs.cmake.in
  ${QEL_DEBIAN_DIR}/add-debian-docs.cmake @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "moving sign on the terminal line or a retro graphics screen")
set(CPACK_PACKAGE_DESCRIPTION
  "qel turns a text file, or standard input, into a moving sign: the text runs
right to left through a window up to 78 characters wide, once, repeated or
line by line. It shows on the terminal line, in a coloured window centred on
the terminal, or on a 320x200 four-colour retro graphics screen in a window
of its own. Written to a file, a pipe or a serial pole display, it is a plain
stream of text and carriage returns.")
set(CPACK_PACKAGE_CONTACT "${QEL_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0 (>= 2.0.10)")
# The copyright file and the changelog go into the package only, not into a
# `cmake --install` tree.
set(CPACK_PRE_BUILD_SCRIPTS ${QEL_DEBIAN_DIR}/add-debian-docs.cmake)

include(CPack)
