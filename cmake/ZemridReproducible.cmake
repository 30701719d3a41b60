# Reproducible programs: one commit built twice, in other folders, at another time, gives
# the same bytes, so anyone can check that a signed setup.exe comes from the published
# source. scripts/check-reproducible.sh builds twice and compares.
#
# Included by the top CMakeLists before any target exists.

# The compiler writes the source and build paths into debug info and __FILE__. Mapped, the
# sources read "./backup/..." (gdb finds them when started in the source folder) and
# generated files "build/...". The build folder's map comes last: GCC takes the last map
# that matches, and the presets put the build folder inside the source folder.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")

if(WIN32)
  # ld stamps PE images (the file header's TimeDateStamp, and the CheckSum with it) with the
  # time of the link unless told not to.
  add_link_options(LINKER:--no-insert-timestamp)
endif()
