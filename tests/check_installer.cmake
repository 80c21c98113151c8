# Runs the Windows installer silently under Wine, checks what it put in place, then runs the
# uninstaller silently and checks that all of it is gone.
#   -DWINE_RUN=wine-run.sh -DPREFIX=<Wine prefix> -DSETUP=<varnel-setup.exe>
#   -DINSTALLED=<files in the installation folder> -DSHORTCUT=ON|OFF
set(folder "${PREFIX}/drive_c/Program Files/Varnel")
set(shortcut "${PREFIX}/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Varnel.lnk")

function(run)
  execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" ${ARGN} RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit status ${result}")
  endif()
endfunction()

file(REMOVE_RECURSE "${folder}")
run("${SETUP}" /S)
foreach(file IN LISTS INSTALLED ITEMS uninstall.exe)
  if(NOT EXISTS "${folder}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
if(SHORTCUT AND NOT EXISTS "${shortcut}")
  message(FATAL_ERROR "no Start Menu shortcut")
endif()
run(reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnel"
    /v UninstallString)

# The uninstaller hands over to a copy of itself and returns at once: wait for that to finish.
run("${folder}/uninstall.exe" /S)
foreach(second RANGE 60)
  if(NOT EXISTS "${folder}")
    break()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.5)
endforeach()
if(EXISTS "${folder}")
  file(GLOB left RELATIVE "${folder}" "${folder}/*")
  message(FATAL_ERROR "left installed: ${left}")
endif()
if(EXISTS "${shortcut}")
  message(FATAL_ERROR "Start Menu shortcut left behind")
endif()
execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" reg query
                "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnel"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
  message(FATAL_ERROR "the uninstall entry is left in the registry")
endif()
