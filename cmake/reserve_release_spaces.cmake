# Writes the two spaces setup.exe's resources reserve for a release, which
# setuparc dist fills in place: the manifest of the files beside setup.exe
# (none yet) and the uninstaller with room for its signature. The sizes and
# the header match setup/install/release_manifest.h; a Windows test reads
# the built setup.exe through that header.
#   cmake -D UNINSTALLER=kaldir.exe -D MANIFEST_OUT=... -D UNINSTALLER_OUT=... -P this
set(_manifest_size 81920)
set(_signature_room 32768)
set(_none_line "Zemrid-1 release manifest: none\n")

string(LENGTH "${_none_line}" _none_length)
math(EXPR _fill "${_manifest_size} - ${_none_length}")
string(REPEAT " " ${_fill} _spaces)
file(WRITE "${MANIFEST_OUT}" "${_none_line}${_spaces}")

# "KALDIR " and the program's length in 8 digits, then the program, then the room.
file(SIZE "${UNINSTALLER}" _length)
string(LENGTH "${_length}" _digits)
if(_digits GREATER 8)
  message(FATAL_ERROR "${UNINSTALLER} is too large for its space")
endif()
math(EXPR _zeros "8 - ${_digits}")
string(REPEAT "0" ${_zeros} _leading)
file(WRITE "${UNINSTALLER_OUT}.header" "KALDIR ${_leading}${_length}\n")
string(REPEAT " " ${_signature_room} _room)
file(WRITE "${UNINSTALLER_OUT}.room" "${_room}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E cat "${UNINSTALLER_OUT}.header" "${UNINSTALLER}"
          "${UNINSTALLER_OUT}.room"
  OUTPUT_FILE "${UNINSTALLER_OUT}"
  RESULT_VARIABLE _result)
file(REMOVE "${UNINSTALLER_OUT}.header" "${UNINSTALLER_OUT}.room")
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "cannot write ${UNINSTALLER_OUT}: ${_result}")
endif()
