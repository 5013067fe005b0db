# `cpack -G DEB` in the build folder makes veloram_<version>_amd64.deb. Its dependencies
# are computed by dpkg-shlibdeps from the libraries the program links against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veloram)
set(CPACK_PACKAGE_VENDOR "the Veloram developers")
set(CPACK_PACKAGE_CONTACT "${VELORAM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "blur people's faces in a movie")
# CPack puts the summary above these lines and indents them.
set(CPACK_PACKAGE_DESCRIPTION "Veloram finds the faces in a movie frame by frame, follows each one
under a track ID and lets you choose which are blurred. It then writes a new
movie in which the chosen faces are hidden by a soft-edged coarse blur, keeping
the source's sound.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own texts (a progress box's times, its buttons) in the user's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "wx3.2-i18n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
