# Install layout beside the program (installed by the top CMakeLists.txt):
# the manual page where man(1) looks for section 1, the example texts with the
# package's documentation.
install(FILES ${PROJECT_SOURCE_DIR}/man/qel.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
