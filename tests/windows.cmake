# The Windows tests, run under Wine when cross-built: the conversion tests that do not depend on
# POSIX, the Windows file layer, and the commands through pipes.

add_library(test_support STATIC support_shared.cpp support_win32.cpp process_win32.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_support PUBLIC GTest::gtest conversion PRIVATE varnel_warnings)
target_compile_definitions(test_support PRIVATE TEST_CHILD="$<TARGET_FILE_NAME:test_child>")

add_executable(test_child child_win32.cpp)
target_link_options(test_child PRIVATE -municode)
target_link_libraries(test_child PRIVATE conversion varnel_warnings)

# A full disk: small file systems mounted for the tests where the host allows it (as root), one
# for each test that fills one, as they run side by side.
set(small_disks ${CMAKE_CURRENT_BINARY_DIR}/small-disks)
if(CMAKE_CROSSCOMPILING)
  add_test(NAME SmallDisk.Mount COMMAND sh -c "for d in full write-back; do \
    mkdir -p '${small_disks}'/$d && { mountpoint -q '${small_disks}'/$d || \
    mount -t tmpfs -o size=64k tmpfs '${small_disks}'/$d || true; }; done")
  add_test(NAME SmallDisk.Unmount COMMAND sh -c "for d in '${small_disks}'/*; do \
    ! mountpoint -q $d || umount $d; done")
  set_tests_properties(SmallDisk.Mount PROPERTIES FIXTURES_SETUP small_disk)
  set_tests_properties(SmallDisk.Unmount PROPERTIES FIXTURES_CLEANUP small_disk)
endif()

add_executable(conversion_tests test_tokens.cpp test_translate.cpp test_guard.cpp
                                test_fileio_win32.cpp)
target_link_libraries(conversion_tests PRIVATE test_support GTest::gtest_main varnel_warnings)
add_dependencies(conversion_tests test_child)
# Wine shows the host's root folder as drive Z:.
gtest_discover_tests(conversion_tests DISCOVERY_TIMEOUT 60
                     PROPERTIES FIXTURES_REQUIRED small_disk
                                ENVIRONMENT "VARNEL_SMALL_DISKS=Z:${small_disks}")

add_executable(command_tests test_command_win32.cpp)
target_link_libraries(command_tests PRIVATE test_support GTest::gtest_main varnel_warnings)
target_compile_definitions(
  command_tests PRIVATE
  CAT2FXI="$<PATH:RELATIVE_PATH,$<TARGET_FILE:cat2fxi>,${CMAKE_CURRENT_BINARY_DIR}>"
  FXI2CAT="$<PATH:RELATIVE_PATH,$<TARGET_FILE:fxi2cat>,${CMAKE_CURRENT_BINARY_DIR}>")
add_dependencies(command_tests cat2fxi fxi2cat)
gtest_discover_tests(command_tests DISCOVERY_TIMEOUT 60)

# The installer, built with every build when NSIS is there.
if(CMAKE_CROSSCOMPILING AND VARNEL_MAKENSIS)
  set(installed cat2fxi.exe fxi2cat.exe LICENSE.txt)
  if(TARGET varnel)
    list(APPEND installed varnel.exe)
  endif()
  list(JOIN installed "\\;" installed_arg)
  add_test(NAME Installer.InstallsSilentlyAndTheUninstallerRemovesEverything
           COMMAND ${CMAKE_COMMAND} -DWINE_RUN=${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
                   -DPREFIX=${CMAKE_BINARY_DIR}/wine
                   -DSETUP=${PROJECT_BINARY_DIR}/dist/varnel-setup.exe
                   -DINSTALLED=${installed_arg} -DSHORTCUT=$<TARGET_EXISTS:varnel>
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/check_installer.cmake)
  set_tests_properties(Installer.InstallsSilentlyAndTheUninstallerRemovesEverything
                       PROPERTIES TIMEOUT 120)
endif()
