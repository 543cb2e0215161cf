# Run by cpack (CPACK_INSTALL_SCRIPTS) into the package's staging folder, after
# the install rules: files that belong to the Debian package only. CPack's
# variables are set here; file(INSTALL) puts the staging folder in front.
file(INSTALL ${CPACK_QUORVEX_LINTIAN_OVERRIDES}
  DESTINATION ${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides
  RENAME quorvex)
