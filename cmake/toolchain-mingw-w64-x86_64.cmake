# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model, so
# std::thread and std::mutex work).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_zemrid_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_zemrid_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_zemrid_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_zemrid_triple}-windres)

# Headers and libraries only from the MinGW sysroot; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_zemrid_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest puts this in front of every test command; the top CMakeLists adds --root.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
