# Hardened binaries. scripts/check-binaries.sh reads the built programs and fails when one
# of these is missing; scripts/test.sh runs it after the builds.
#
# Included by the top CMakeLists before any target exists, so that PIE applies to all.

if(WIN32)
  # ASLR with high entropy and DEP. --enable-reloc-section keeps a .reloc section in the
  # executable: without one, Windows cannot move the image and ASLR does nothing.
  add_link_options(LINKER:--dynamicbase,--high-entropy-va,--nxcompat,--enable-reloc-section)
  # The stack protector at link time too, so that GCC links its runtime (libssp); the
  # -static of the top CMakeLists makes that the static library, not a DLL beside the exe.
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>)
  add_link_options(-fstack-protector-strong)
  return()
endif()

# Native (Linux) builds: position-independent executables, so ASLR moves the program too.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

# Full RELRO: relocations done at start, then the GOT is read-only.
add_link_options(LINKER:-z,relro,-z,now)
add_compile_options(-fstack-protector-strong)

# Fortified libc calls (the *_chk variants) need optimisation: glibc warns without it, an
# error under -Werror. The sanitizers replace those calls themselves and do not mix with
# fortification, so their builds go without.
if(NOT ZEMRID_SANITIZE AND NOT ZEMRID_FUZZ)
  # -U first: a compiler that predefines another level would warn of a redefinition.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
