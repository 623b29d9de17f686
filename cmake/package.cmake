# `cpack -G DEB` in the build tree makes qel_<version>_<arch>.deb from the
# install rules. The runtime dependencies come from dpkg-shlibdeps, which reads
# the libraries the program links (libstdc++, libc) and names the packages
# that provide them, with their minimum versions; SDL, which the program loads
# only for a graphics run, is named here.
set(QEL_PACKAGE_MAINTAINER "qel maintainers <maintainers@qel.invalid>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "qel turns a text file, or standard input, into a moving sign: the text runs
right to left through a window up to 78 characters wide, once, repeated or
line by line. It shows on the terminal line, in a coloured window centred on
the terminal, or on a 320x200 four-colour retro graphics screen in a window
of its own. Written to a file, a pipe or a serial pole display, it is a plain
stream of text and carriage returns.")
set(CPACK_PACKAGE_CONTACT "${QEL_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.10)")

include(CPack)
