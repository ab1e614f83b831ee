# The Windows program's resources (src/shell/desktop/windows): the .rc configured with the
# project's version into BRIMOR_WINDOWS_RC, which the desktop program and its resource test
# compile with windres.
enable_language(RC)
set(BRIMOR_RC_DIR ${CMAKE_SOURCE_DIR}/src/shell/desktop/windows)
set(BRIMOR_WINDOWS_RC ${CMAKE_BINARY_DIR}/generated/brimor.rc)
configure_file(${BRIMOR_RC_DIR}/brimor.rc.in ${BRIMOR_WINDOWS_RC} @ONLY)
set_source_files_properties(${BRIMOR_WINDOWS_RC} PROPERTIES
  OBJECT_DEPENDS "${BRIMOR_RC_DIR}/brimor.ico;${BRIMOR_RC_DIR}/brimor.manifest")
