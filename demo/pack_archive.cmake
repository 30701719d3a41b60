# Packs a fresh copy of the given files into one archive, so that nothing else
# lying in a source or build folder can slip into it.
#
#   cmake -DSETUPARC=... -DARCHIVE=... -DTITLE=... -DSTAGING=DIR -P pack_archive.cmake -- FILE...
#
# The files are copied into DIR (emptied first) and DIR is packed; setuparc
# stores the names below DIR's parent, so the folder's name leads each stored
# name. file(COPY) keeps the files' dates, which the archive records.
foreach(_var IN ITEMS SETUPARC ARCHIVE TITLE STAGING)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "pack_archive.cmake: ${_var} is not set")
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
  message(FATAL_ERROR "pack_archive.cmake: no files to pack")
endif()

file(REMOVE_RECURSE "${STAGING}")
file(MAKE_DIRECTORY "${STAGING}")
file(COPY ${_files} DESTINATION "${STAGING}")
get_filename_component(_archive_dir "${ARCHIVE}" DIRECTORY)
file(MAKE_DIRECTORY "${_archive_dir}")
file(REMOVE "${ARCHIVE}")

execute_process(
  COMMAND "${SETUPARC}" pack --title "${TITLE}" "${ARCHIVE}" "${STAGING}"
  RESULT_VARIABLE _result
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
  file(REMOVE "${ARCHIVE}")
  message(FATAL_ERROR "setuparc pack ${ARCHIVE} failed (${_result}):\n${_output}")
endif()
