# The Windows programs and their installer, gathered in dist/ by every build:
# varnel.exe (when the windows are built), cat2fxi.exe, fxi2cat.exe and varnel-setup.exe.
find_program(VARNEL_MAKENSIS makensis)

set(dist ${PROJECT_BINARY_DIR}/dist)
set(dist_programs cat2fxi fxi2cat)
set(nsis_defines -DVERSION=${PROJECT_VERSION} -DDIST=${dist}
                 -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE)
if(TARGET varnel)
  list(PREPEND dist_programs varnel)
  list(APPEND nsis_defines -DWITH_WINDOWS)
endif()

set(copies)
foreach(program IN LISTS dist_programs)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${dist}/)
endforeach()

if(VARNEL_MAKENSIS)
  set(setup ${dist}/varnel-setup.exe)
  add_custom_command(
    OUTPUT ${setup}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dist} ${copies}
    COMMAND ${VARNEL_MAKENSIS} -V2 -NOCD ${nsis_defines} -DOUTFILE=${setup}
            ${PROJECT_SOURCE_DIR}/scripts/varnel-setup.nsi
    DEPENDS ${dist_programs} ${PROJECT_SOURCE_DIR}/scripts/varnel-setup.nsi
            ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "Building the installer dist/varnel-setup.exe"
    VERBATIM)
  add_custom_target(dist ALL DEPENDS ${setup})
else()
  message(STATUS "makensis not found: dist/ gets the programs but no installer")
  add_custom_target(dist ALL COMMAND ${CMAKE_COMMAND} -E make_directory ${dist} ${copies}
                    DEPENDS ${dist_programs} VERBATIM)
endif()
