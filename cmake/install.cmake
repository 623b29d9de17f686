# Install layout beside the program (installed by the top CMakeLists.txt):
# the manual page where man(1) looks for section 1, compressed as Debian
# ships manual pages, the licence and the example texts with the package's
# documentation.
find_program(QEL_GZIP gzip REQUIRED)
set(QEL_MANUAL_GZ ${PROJECT_BINARY_DIR}/qel.1.gz)
# -n leaves out the name and the time, so the same page makes the same bytes.
add_custom_command(OUTPUT ${QEL_MANUAL_GZ}
  COMMAND ${QEL_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/man/qel.1 > ${QEL_MANUAL_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/man/qel.1
  VERBATIM)
add_custom_target(qel_manual ALL DEPENDS ${QEL_MANUAL_GZ})
add_dependencies(qel qel_manual)

install(FILES ${QEL_MANUAL_GZ}
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
