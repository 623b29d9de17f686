# Install layout: the program; its manual page where man(1) looks for
# section 1; the licence and the example texts with its documentation.
install(TARGETS qel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The manual page is written at install time, when the prefix is known
# (`cmake --install --prefix` may give another than the configured one):
# cmake/install-manual.cmake. It is compressed, as Debian ships manual pages,
# where gzip is found; man reads either.
find_program(QEL_GZIP gzip)
install(CODE "
  set(qel_manual_source \"${PROJECT_SOURCE_DIR}/man/qel.1\")
  set(qel_manual_work \"${PROJECT_BINARY_DIR}/qel.1\")
  set(qel_docdir \"${CMAKE_INSTALL_DOCDIR}\")
  set(qel_mandir \"${CMAKE_INSTALL_MANDIR}\")
  set(qel_gzip \"${QEL_GZIP}\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install-manual.cmake)
