# The Windows tests, run under Wine when cross-built: the conversion tests that do not depend on
# POSIX, the Windows file layer, and the commands through pipes.

add_library(test_support STATIC support_shared.cpp support_win32.cpp process_win32.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_support PUBLIC GTest::gtest files PRIVATE varnel_warnings)
target_compile_definitions(test_support PRIVATE TEST_CHILD="$<TARGET_FILE_NAME:test_child>")

add_executable(test_child child_win32.cpp)
target_link_options(test_child PRIVATE -municode)
target_link_libraries(test_child PRIVATE files varnel_warnings)

# Wine is never handed the display of whoever runs the tests (cmake/wine-run.sh).
add_test(NAME Display.WineIsNeverGivenTheCallersDisplay
         COMMAND env -u VARNEL_DISPLAY DISPLAY=:callers ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
                 ${CMAKE_BINARY_DIR}/wine cmd /c echo [%DISPLAY%])
set_tests_properties(Display.WineIsNeverGivenTheCallersDisplay PROPERTIES
                     PASS_REGULAR_EXPRESSION "\\[%DISPLAY%\\]")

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
                                test_fileio_win32.cpp test_codepage.cpp
                                test_encoding.cpp)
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

# The Win32 windows, in-process, on a virtual X server of the build's own; one test at a time,
# since the processes share Wine's desktop and with it the active window. They have a Wine prefix
# of their own: its desktop process, started by the first program with a window, draws on the
# display that program had, and the other tests have none.
if(TARGET varnel_win32)
  set(display ${CMAKE_CURRENT_BINARY_DIR}/display)
  set(window_prefix ${CMAKE_BINARY_DIR}/wine-windows)
  set(on_display ${CMAKE_CURRENT_SOURCE_DIR}/on-display.sh ${display}
                 ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${window_prefix})
  # The display has no window manager, for which Wine would wait two seconds whenever a window it
  # lets one manage is hidden: Wine manages the windows itself.
  add_test(NAME Display.WindowsManagedByWine
           COMMAND ${on_display} reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f)
  set_tests_properties(Display.WindowsManagedByWine PROPERTIES FIXTURES_SETUP display)
  add_executable(window_tests test_win32_forms.cpp)
  target_link_libraries(window_tests PRIVATE test_support varnel_win32 varnel_resources
                                             GTest::gtest varnel_warnings)
  set_target_properties(window_tests PROPERTIES CROSSCOMPILING_EMULATOR "${on_display}")
  # varnel.exe itself, started by the tests of its command line.
  target_compile_definitions(
    window_tests PRIVATE
    VARNEL_EXE="$<PATH:RELATIVE_PATH,$<TARGET_FILE:varnel>,${CMAKE_CURRENT_BINARY_DIR}>")
  add_dependencies(window_tests varnel)
  gtest_discover_tests(window_tests DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
                       PROPERTIES RESOURCE_LOCK wine_desktop FIXTURES_REQUIRED display
                                  TIMEOUT 60 ENVIRONMENT "${test_trash}")
  add_test(NAME Display.Stop
           COMMAND sh -c "WINEPREFIX='${window_prefix}' wineserver -k; \
                          '${CMAKE_CURRENT_SOURCE_DIR}/on-display.sh' '${display}' --stop")
  set_tests_properties(Display.Stop PROPERTIES FIXTURES_CLEANUP display)
endif()

# varnel.exe driven by the keyboard alone, on the same display.
if(TARGET varnel)
  add_test(NAME KeyboardRun.ConvertsShowsHelpReportsAnErrorAndEnds
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/on-display.sh ${display}
                   sh ${CMAKE_CURRENT_SOURCE_DIR}/keyboard_run.sh $<TARGET_FILE:varnel>
                   $<TARGET_FILE:test_child> ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
                   ${window_prefix})
  set_tests_properties(KeyboardRun.ConvertsShowsHelpReportsAnErrorAndEnds PROPERTIES
                       RESOURCE_LOCK wine_desktop FIXTURES_REQUIRED display SKIP_RETURN_CODE 77
                       TIMEOUT 120 ENVIRONMENT "${test_trash}")
endif()

# The installer, built with every build when NSIS is there; each test has a Wine prefix of its own.
if(CMAKE_CROSSCOMPILING AND VARNEL_MAKENSIS)
  find_program(VARNEL_STRINGS strings REQUIRED) # reads the version information of the programs
  set(installed cat2fxi.exe fxi2cat.exe LICENSE.txt)
  if(TARGET varnel)
    list(APPEND installed varnel.exe)
  endif()
  list(JOIN installed "\\;" installed_arg)
  foreach(case IN ITEMS "everything;InstallsSilentlyAndTheUninstallerRemovesEverything"
                        "place;KeepsTheFolderItWasInstalledInAndAPathEntryItDidNotAdd"
                        "move;InstalledInAnotherFolderRemovesTheOldCopyAndItsPathEntry"
                        "user;InstallsForTheCurrentUserAloneKeepsItsChoiceOfPathAndMovesToAllUsers"
                        "downgrade;ReplacesANewerVersionOnlyWhenAllowed"
                        "together;RunsOneAtATime"
                        "folder;InstallsIntoAQuotedFolderAndRefusesOneThatIsNoFullPath")
    list(GET case 0 name)
    list(GET case 1 test)
    set(prefix ${CMAKE_BINARY_DIR}/wine-installer-${name})
    add_test(NAME Installer.${test}
             COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/own_wine.sh ${prefix}
                     ${CMAKE_COMMAND} -DWINE_RUN=${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
                     -DPREFIX=${prefix} -DSETUP=${PROJECT_BINARY_DIR}/dist/varnel-setup.exe
                     -DVERSION=${PROJECT_VERSION} -DINSTALLED=${installed_arg}
                     -DSHORTCUT=$<TARGET_EXISTS:varnel> -DSTRINGS=${VARNEL_STRINGS}
                     -DOBJDUMP=${CMAKE_OBJDUMP} -DZIP=${PROJECT_BINARY_DIR}/dist/varnel-portable.zip
                     -DHOME_FOLDER=${CMAKE_CURRENT_BINARY_DIR}/installer-home-${name}
                     -DCASE=${name} -P ${CMAKE_CURRENT_SOURCE_DIR}/check_installer.cmake)
    set_tests_properties(Installer.${test} PROPERTIES TIMEOUT 180)
  endforeach()
  # With Varnel's window open, and the wizard, on the display of the window tests.
  if(TARGET varnel)
    foreach(run IN ITEMS "running:NeitherInstallsNorRemovesARunningVarnelNorAHeldFile"
                         "wizard:TheWizardSaysWhatItDoesAndCancelChangesNothing")
      string(REPLACE ":" ";" run "${run}")
      list(GET run 0 script)
      list(GET run 1 test)
      add_test(NAME Installer.${test}
               COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/on-display.sh ${display}
                       sh ${CMAKE_CURRENT_SOURCE_DIR}/installer_${script}.sh ${PROJECT_VERSION}
                       ${PROJECT_BINARY_DIR}/dist/varnel-setup.exe $<TARGET_FILE:test_child>
                       ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
                       ${CMAKE_BINARY_DIR}/wine-installer-${script})
      set_tests_properties(Installer.${test} PROPERTIES
                           RESOURCE_LOCK wine_desktop FIXTURES_REQUIRED display
                           SKIP_RETURN_CODE 77 TIMEOUT 180)
    endforeach()
  endif()
endif()
