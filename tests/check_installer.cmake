# Runs the Windows installer silently under Wine, checks what it put in place, then runs the
# uninstaller silently and checks that all of it is gone, and only that.
#   -DWINE_RUN=wine-run.sh -DPREFIX=<Wine prefix> -DSETUP=<varnel-setup.exe> -DVERSION=<version>
#   -DINSTALLED=<files in the installation folder> -DSHORTCUT=ON|OFF -DSTRINGS=<strings>
#   -DOBJDUMP=<objdump> -DZIP=<varnel-portable.zip> -DHOME_FOLDER=<scratch folder>
#   -DCASE=everything|place
# everything: a first installation where Wine puts it, each of its parts, and the uninstallation;
# place: installed into another folder, where that folder was on PATH already, installed again
# without a folder, and uninstalled. PREFIX is made afresh.
cmake_minimum_required(VERSION 3.25)
set(drive "${PREFIX}/drive_c")
set(uninstall_key "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnel")
set(open_with_key "HKLM\\Software\\Classes\\Applications\\varnel.exe")
set(environment_key "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment")
set(shortcut "${drive}/ProgramData/Microsoft/Windows/Start Menu/Programs/Varnel.lnk")

# Runs a Windows program, which must succeed; its output in the variable output.
function(run)
  execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" ${ARGN} RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit status ${result}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# The values of a registry key, as reg lists them, in the variable named key_variable; each run of
# Wine takes a while.
function(read_key key_variable key)
  execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" reg query "${key}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_QUIET)
  if(NOT result EQUAL 0)
    set(out "")
  endif()
  string(REPLACE "\r" "" out "${out}")
  set(${key_variable} "\n${out}" PARENT_SCOPE)
endfunction()

# A value's data in such a listing ("(Default)" for the key's own value), or NOTFOUND.
function(value_of variable listing name)
  string(REGEX REPLACE "([.()])" "\\\\\\1" pattern "${name}")
  set(data NOTFOUND)
  if(listing MATCHES "\n    ${pattern}    REG_[A-Z_]+    ([^\n]*)")
    set(data "${CMAKE_MATCH_1}")
  endif()
  set(${variable} "${data}" PARENT_SCOPE)
endfunction()

# A registry value's data, or NOTFOUND.
function(registry variable key name)
  read_key(listing "${key}")
  value_of(data "${listing}" "${name}")
  set(${variable} "${data}" PARENT_SCOPE)
endfunction()

# Sets the system PATH; value holds semicolons, which a list of arguments would split at.
function(set_path value)
  execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" reg add "${environment_key}" /v PATH
                          /t REG_EXPAND_SZ /d "${value}" /f RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "PATH not set: exit status ${result}")
  endif()
endfunction()

function(key_gone key)
  execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" reg query "${key}" RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    message(FATAL_ERROR "left in the registry: ${key}")
  endif()
endfunction()

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: \"${actual}\", not \"${expected}\"")
  endif()
endfunction()

# The uninstaller hands over to a copy of itself and returns at once: wait for that to finish.
function(uninstall folder)
  run("${folder}/uninstall.exe" /S)
  foreach(half_second RANGE 120)
    if(NOT EXISTS "${folder}")
      break()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.5)
  endforeach()
  if(EXISTS "${folder}")
    file(GLOB left RELATIVE "${folder}" "${folder}/*")
    message(FATAL_ERROR "left installed: ${left}")
  endif()
endfunction()

function(installed folder)
  foreach(file IN LISTS INSTALLED ITEMS uninstall.exe)
    if(NOT EXISTS "${folder}/${file}")
      message(FATAL_ERROR "not installed: ${folder}/${file}")
    endif()
  endforeach()
endfunction()

# A fresh Wine prefix, which no earlier run has left anything in.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "WINEPREFIX=${PREFIX}" wineserver -k
                OUTPUT_QUIET ERROR_QUIET)
file(REMOVE_RECURSE "${PREFIX}")

# Wine's menu builder would copy the shortcut into the desktop menus here; it is kept off.
set(ENV{XDG_DATA_HOME} "${HOME_FOLDER}/data")
set(ENV{XDG_CONFIG_HOME} "${HOME_FOLDER}/config")
file(REMOVE_RECURSE "${HOME_FOLDER}")
file(MAKE_DIRECTORY "$ENV{XDG_DATA_HOME}" "$ENV{XDG_CONFIG_HOME}")

registry(path_before "${environment_key}" PATH)
if(CASE STREQUAL everything)
  set(folder "${drive}/Program Files/Varnel")
  run("${SETUP}" /S)
  installed("${folder}")

  # The uninstall entry.
  read_key(entry "${uninstall_key}")
  value_of(location "${entry}" InstallLocation)
  expect("InstallLocation" "${location}" "C:\\Program Files\\Varnel")
  value_of(uninstall_string "${entry}" UninstallString)
  expect("UninstallString" "${uninstall_string}" "\"C:\\Program Files\\Varnel\\uninstall.exe\"")
  value_of(publisher "${entry}" Publisher)
  expect("Publisher" "${publisher}" "The Varnel developers")
  value_of(version "${entry}" DisplayVersion)
  expect("DisplayVersion" "${version}" "${VERSION}")
  value_of(size "${entry}" EstimatedSize)
  if(NOT size MATCHES "^0x[0-9a-f]+$" OR size EQUAL 0)
    message(FATAL_ERROR "EstimatedSize: ${size}")
  endif()

  # The commands on PATH, the folder added once at the end.
  registry(path "${environment_key}" PATH)
  expect("PATH" "${path}" "${path_before};C:\\Program Files\\Varnel")
  run("${folder}/cat2fxi.exe" --help)
  set(help "${output}")
  run("${folder}/cat2fxi.exe" "/?")
  expect("cat2fxi /?" "${output}" "${help}")

  if(SHORTCUT)
    if(NOT EXISTS "${shortcut}")
      message(FATAL_ERROR "no Start Menu shortcut")
    endif()
    # It starts the program in the user's documents.
    execute_process(COMMAND "${STRINGS}" -el "${shortcut}" OUTPUT_VARIABLE texts)
    if(NOT texts MATCHES "%USERPROFILE%\\\\Documents")
      message(FATAL_ERROR "the shortcut does not start in the documents: ${texts}")
    endif()
    registry(command "${open_with_key}\\shell\\open\\command" "(Default)")
    expect("Open with" "${command}" "\"C:\\Program Files\\Varnel\\varnel.exe\" \"%1\"")
    registry(types "${open_with_key}\\SupportedTypes" .txt)
    expect("SupportedTypes .txt" "${types}" "")
  endif()

  # Version information in each program, the installer and the uninstaller; the commands'
  # manifest; nothing left to debug with in what is shipped.
  foreach(file IN LISTS INSTALLED ITEMS uninstall.exe)
    if(file MATCHES "\\.exe$")
      execute_process(COMMAND "${STRINGS}" -el -n 3 "${folder}/${file}" OUTPUT_VARIABLE texts)
      if(NOT texts MATCHES "ProductName\nVarnel\n" OR
         NOT texts MATCHES "ProductVersion\n${VERSION}\n" OR NOT texts MATCHES "License MIT")
        message(FATAL_ERROR "no version information in ${file}")
      endif()
    endif()
    if(file MATCHES "^(cat2fxi|fxi2cat)\\.exe$")
      execute_process(COMMAND "${STRINGS}" "${folder}/${file}" OUTPUT_VARIABLE texts)
      if(NOT texts MATCHES "<longPathAware[^>]*>true</longPathAware>")
        message(FATAL_ERROR "no manifest in ${file}")
      endif()
    endif()
    if(file MATCHES "^(varnel|cat2fxi|fxi2cat)\\.exe$")
      execute_process(COMMAND "${OBJDUMP}" -h "${folder}/${file}" OUTPUT_VARIABLE sections)
      if(sections MATCHES "\\.debug_")
        message(FATAL_ERROR "not stripped: ${file}")
      endif()
    endif()
  endforeach()
  execute_process(COMMAND "${STRINGS}" -el -n 3 "${SETUP}" OUTPUT_VARIABLE texts)
  if(NOT texts MATCHES "ProductVersion\n${VERSION}\n")
    message(FATAL_ERROR "no version information in the installer")
  endif()

  # The portable programs.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${ZIP}" OUTPUT_VARIABLE zipped)
  string(REPLACE "\n" ";" zipped "${zipped}")
  list(REMOVE_ITEM zipped "")
  list(SORT zipped)
  set(expected ${INSTALLED} README.txt)
  list(SORT expected)
  expect("varnel-portable.zip" "${zipped}" "${expected}")

  uninstall("${folder}")
  if(EXISTS "${shortcut}")
    message(FATAL_ERROR "Start Menu shortcut left behind")
  endif()
  key_gone("${uninstall_key}")
  key_gone("${open_with_key}")
  registry(path "${environment_key}" PATH)
  expect("PATH after uninstalling" "${path}" "${path_before}")
elseif(CASE STREQUAL place)
  # The folder is on PATH already: neither added again nor taken out.
  set(folder "${drive}/Tools/Varnel")
  set(path_given "${path_before};C:\\Tools\\Varnel")
  set_path("${path_given}")
  run("${SETUP}" /S "/D=C:\\Tools\\Varnel")
  installed("${folder}")
  # Run again without a folder, it updates the installation where it is.
  file(REMOVE "${folder}/cat2fxi.exe")
  run("${SETUP}" /S)
  installed("${folder}")
  if(EXISTS "${drive}/Program Files/Varnel")
    message(FATAL_ERROR "installed a second time, in Program Files")
  endif()
  registry(path "${environment_key}" PATH)
  expect("PATH" "${path}" "${path_given}")
  uninstall("${folder}")
  key_gone("${uninstall_key}")
  registry(path "${environment_key}" PATH)
  expect("PATH after uninstalling" "${path}" "${path_given}")
else()
  message(FATAL_ERROR "CASE: ${CASE}")
endif()

file(GLOB_RECURSE written "${HOME_FOLDER}/*")
if(written)
  message(FATAL_ERROR "written outside the Wine prefix: ${written}")
endif()
