# Makes the demo distribution with setuparc dist, from a fresh copy of exactly the program
# files given, so that nothing else lying in a source or build folder can slip into it.
#
#   cmake -DSETUPARC=... -DSETUP_EXE=... -DDIST=... -DSTAGING=DIR -DDATA_DIR=...
#         -DNAME=... -DDESCRIPTION=... -P make_distribution.cmake -- PROGRAM_FILE...
#
# file(COPY) keeps the files' dates, which the archives record.
foreach(_var IN ITEMS SETUPARC SETUP_EXE DIST STAGING DATA_DIR NAME DESCRIPTION)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "make_distribution.cmake: ${_var} is not set")
  endif()
endforeach()

set(_files)
set(_after_separator FALSE)
math(EXPR _last "${CMAKE_ARGC} - 1")
foreach(_i RANGE ${_last})
  if(_after_separator)
    list(APPEND _files "${CMAKE_ARGV${_i}}")
  elseif(CMAKE_ARGV${_i} STREQUAL "--")
    set(_after_separator TRUE)
  endif()
endforeach()
if(NOT _files)
  message(FATAL_ERROR "make_distribution.cmake: no program files")
endif()

file(REMOVE_RECURSE "${STAGING}" "${DIST}")
file(MAKE_DIRECTORY "${STAGING}")
file(COPY ${_files} DESTINATION "${STAGING}")

execute_process(
  COMMAND "${SETUPARC}" dist --name "${NAME}" --description "${DESCRIPTION}"
          --setup-exe "${SETUP_EXE}" "${STAGING}" "${DATA_DIR}" "${DIST}"
  RESULT_VARIABLE _result
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "setuparc dist failed (${_result}):\n${_output}")
endif()
message(STATUS "${_output}")
