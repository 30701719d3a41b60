# GoogleTest for both builds.
#   native: Debian's prebuilt GoogleTest, each test case discovered as its own ctest test.
#   Windows: GoogleTest compiled from Debian's source package with MinGW; one ctest test
#            per executable, so each executable starts Wine (and copies a prefix) once.

set(ZEMRID_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources used for the cross build (Debian package googletest)")

if(CMAKE_CROSSCOMPILING)
  if(NOT EXISTS "${ZEMRID_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${ZEMRID_GOOGLETEST_SOURCE_DIR} "
                        "(apt-get install googletest)")
  endif()
  set(INSTALL_GTEST OFF)
  # SYSTEM: our -Werror set does not apply to GoogleTest's headers in our tests.
  add_subdirectory("${ZEMRID_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_googletest"
                   EXCLUDE_FROM_ALL SYSTEM)
  foreach(_zemrid_gtest_target IN ITEMS gtest gtest_main gmock gmock_main)
    # Its own sources are not ours to keep warning-free.
    target_compile_options(${_zemrid_gtest_target} PRIVATE -Wno-error)
  endforeach()
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# zemrid_add_gtest(TARGET name SOURCES file... [LIBRARIES lib...])
# Builds a GoogleTest executable (GoogleTest's main, GoogleMock available) and registers it
# with ctest: label "unit" natively, "wine" in the Windows build (run by the Wine emulator).
function(zemrid_add_gtest)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET" "SOURCES;LIBRARIES")
  if(NOT arg_TARGET OR NOT arg_SOURCES OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "usage: zemrid_add_gtest(TARGET name SOURCES file... [LIBRARIES lib...])")
  endif()

  add_executable(${arg_TARGET} ${arg_SOURCES})
  target_link_libraries(${arg_TARGET} PRIVATE ${arg_LIBRARIES} GTest::gmock GTest::gtest_main)

  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${arg_TARGET} COMMAND ${arg_TARGET})
    set_tests_properties(${arg_TARGET} PROPERTIES LABELS wine TIMEOUT 600)
  else()
    gtest_discover_tests(${arg_TARGET} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES LABELS unit TIMEOUT 300)
  endif()
endfunction()
