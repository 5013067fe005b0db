# Fails unless every message catalog in PO_DIR is valid, with every message translated
# and none fuzzy. Run as cmake -DMSGFMT=<msgfmt> -DPO_DIR=<folder> -P check_catalog.cmake.
file(GLOB catalogs ${PO_DIR}/*.po)
if(NOT catalogs)
  message(FATAL_ERROR "no message catalog in ${PO_DIR}")
endif()
foreach(catalog ${catalogs})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                          ${MSGFMT} --check --statistics -o /dev/null ${catalog}
                  RESULT_VARIABLE result ERROR_VARIABLE report OUTPUT_VARIABLE report)
  if(NOT result EQUAL 0 OR report MATCHES "fuzzy|untranslated")
    message(FATAL_ERROR "${catalog} is invalid or incomplete:\n${report}")
  endif()
  message(STATUS "${catalog}: ${report}")
endforeach()
