# Fails unless every message catalog in PO_DIR is valid, with every message translated
# and none fuzzy, and, given XGETTEXT, MSGCMP and SOURCE_DIR, holds every message the
# sources pass through _(). Run as
# cmake -DMSGFMT=<msgfmt> -DPO_DIR=<folder> [-DXGETTEXT=.. -DMSGCMP=.. -DSOURCE_DIR=..]
#       -DWORK_DIR=<folder> -P check_catalog.cmake.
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

if(XGETTEXT AND MSGCMP AND SOURCE_DIR)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/*.cpp)
  set(template ${WORK_DIR}/Veloram.pot)
  execute_process(COMMAND ${XGETTEXT} --keyword=_ --keyword=N_ --language=C++ --from-code=UTF-8
                          -o ${template} ${sources}
                  RESULT_VARIABLE result ERROR_VARIABLE report)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "xgettext failed:\n${report}")
  endif()
  foreach(catalog ${catalogs})
    execute_process(COMMAND ${MSGCMP} ${catalog} ${template}
                    RESULT_VARIABLE result ERROR_VARIABLE report OUTPUT_VARIABLE report)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${catalog} lacks messages the program uses:\n${report}")
    endif()
  endforeach()
  file(REMOVE ${template})
endif()
