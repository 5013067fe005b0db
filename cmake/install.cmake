# `cmake --install` lays Veloram out the usual Linux way under the prefix: the programs in
# bin/, its resources in share/veloram/, the catalogs in share/locale/, the desktop entry,
# icons, metainfo, project MIME type, manual page and package documents in their shared
# folders. The program finds its resources relative to its own folder
# (src/resources/bundle.cpp), so the prefix can move.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(VELORAM_PACKAGE_MAINTAINER "Veloram developers <veloram@example.org>" CACHE STRING
    "Maintainer named in the Debian package, its changelog and copyright file")

install(TARGETS veloram veloram-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The small-face network's licence travels with the archive that holds it.
install(FILES ${model_archive} ${VELORAM_RESOURCE_DIR}/veloram_logo.png
              ${VELORAM_RESOURCE_DIR}/copyrights.png ${small_face_licence}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/veloram)
foreach(translation ${translations})
  get_filename_component(language ${translation} NAME_WE)
  install(FILES ${VELORAM_RESOURCE_DIR}/${language}/LC_MESSAGES/Veloram.mo
          DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/veloram.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Software centres read the metainfo; the MIME type makes project files open Veloram.
# Debian's desktop-file-utils and shared-mime-info refresh their caches from these
# folders through dpkg triggers, so the package needs no maintainer scripts.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.example.veloram.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/veloram-project.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(size ${VELORAM_ICON_SIZES})
  install(FILES ${VELORAM_ICON_DIR}/${size}x${size}/veloram.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian wants the changelog and the manual page compressed without a time stamp, so
# the package is the same however often it is built.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(packaging ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${packaging}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${packaging}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/veloram.1 ${packaging}/veloram.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/veloram-batch.1 ${packaging}/veloram-batch.1 @ONLY)
set(compressed ${packaging}/changelog.gz ${packaging}/veloram.1.gz ${packaging}/veloram-batch.1.gz)
add_custom_command(OUTPUT ${compressed}
  COMMAND ${GZIP_EXECUTABLE} -9nkf ${packaging}/changelog ${packaging}/veloram.1
          ${packaging}/veloram-batch.1
  DEPENDS ${packaging}/changelog ${packaging}/veloram.1 ${packaging}/veloram-batch.1
  COMMENT "Compressing the changelog and the manual pages"
  VERBATIM)
add_custom_target(veloram_documents ALL DEPENDS ${compressed})
install(FILES ${packaging}/copyright ${packaging}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veloram)
install(FILES ${packaging}/veloram.1.gz ${packaging}/veloram-batch.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The Slurm scripts, as Debian ships examples: copied and adapted by a cluster's users.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/contrib/slurm/veloram-batch.sbatch
                 ${PROJECT_SOURCE_DIR}/contrib/slurm/veloram-long.sh
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veloram/examples/slurm)
