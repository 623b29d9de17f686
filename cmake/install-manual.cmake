# Installs the manual page (run by `cmake --install`; cmake/install.cmake
# sets the qel_* variables). The page names the example texts where a
# distribution installs them, /usr/share/doc/qel; the installed page names
# the documentation directory of this install's prefix instead, so that its
# EXAMPLES and FILES hold wherever the program went.
set(docdir "${qel_docdir}")
if(NOT IS_ABSOLUTE "${docdir}")
  set(docdir "${CMAKE_INSTALL_PREFIX}/${docdir}")
endif()
# In roff a backslash starts an escape and a hyphen that is not a break
# point is written \-.
string(REPLACE "\\" "\\e" roff_docdir "${docdir}")
string(REPLACE "-" "\\-" roff_docdir "${roff_docdir}")

file(READ "${qel_manual_source}" page)
string(REPLACE "/usr/share/doc/qel/" "${roff_docdir}/" page "${page}")
file(WRITE "${qel_manual_work}" "${page}")
set(manual "${qel_manual_work}")
if(qel_gzip)
  # -n leaves out the name and the time: the same page makes the same bytes.
  execute_process(COMMAND "${qel_gzip}" -9 -n -f "${qel_manual_work}" COMMAND_ERROR_IS_FATAL ANY)
  set(manual "${qel_manual_work}.gz")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${qel_mandir}/man1" TYPE FILE FILES "${manual}")
