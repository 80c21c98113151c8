# The Windows programs and their installer, gathered in dist/ by every build: varnel.exe (when
# the windows are built), cat2fxi.exe, fxi2cat.exe, stripped, the installer varnel-setup.exe and
# varnel-portable.zip, which holds the programs to run without installing.
find_program(VARNEL_MAKENSIS makensis)
include(${CMAKE_CURRENT_LIST_DIR}/windows-version.cmake)

set(dist ${PROJECT_BINARY_DIR}/dist)
set(portable ${PROJECT_BINARY_DIR}/portable)
set(dist_programs cat2fxi fxi2cat)
if(TARGET varnel)
  list(PREPEND dist_programs varnel)
endif()

# Each program carries the version; the commands their manifest too (varnel.exe has its own).
set(description_varnel "Varnel")
set(description_cat2fxi "Converts CAT text to FXI text")
set(description_fxi2cat "Converts FXI text to CAT text")
foreach(program IN LISTS dist_programs)
  set(description ${description_${program}})
  set(manifest)
  if(NOT program STREQUAL varnel)
    configure_file(${PROJECT_SOURCE_DIR}/win32/command.manifest.in
                   ${PROJECT_BINARY_DIR}/resources/${program}.manifest @ONLY)
    set(manifest "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${PROJECT_BINARY_DIR}/resources/${program}.manifest\"")
  endif()
  set(rc ${PROJECT_BINARY_DIR}/resources/${program}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/win32/version.rc.in ${rc} @ONLY)
  target_sources(${program} PRIVATE ${rc})
endforeach()

# The installer's own version and its registry entries come from the same places.
set(nsis_defines -DVERSION=${PROJECT_VERSION} -DVERSION_QUAD=${VARNEL_VERSION_QUAD}
                 "-DPUBLISHER=${VARNEL_PUBLISHER}" "-DCOPYRIGHT=${VARNEL_COPYRIGHT}"
                 -DLICENSE_NAME=${VARNEL_LICENSE} -DDIST=${dist}
                 -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DSETUP_PATH=$<TARGET_FILE:setup_path>)
if(TARGET varnel)
  get_target_property(icon varnel VARNEL_ICON)
  list(APPEND nsis_defines -DWITH_WINDOWS -DICON=${icon})
endif()

# The system PATH, changed by the installer and the uninstaller; not shipped.
add_executable(setup_path ${PROJECT_SOURCE_DIR}/win32/setup_path.cpp)
target_compile_definitions(setup_path PRIVATE UNICODE _UNICODE)
target_link_options(setup_path PRIVATE -municode)
target_link_libraries(setup_path PRIVATE varnel_warnings)

configure_file(${PROJECT_SOURCE_DIR}/win32/README.txt.in ${portable}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
set(copies COMMAND ${CMAKE_COMMAND} -E make_directory ${dist} ${portable})
foreach(program IN LISTS dist_programs)
  list(APPEND copies COMMAND ${CMAKE_STRIP} -o ${dist}/${program}.exe $<TARGET_FILE:${program}>
                     COMMAND ${CMAKE_COMMAND} -E copy ${dist}/${program}.exe ${portable}/)
endforeach()
list(TRANSFORM dist_programs APPEND .exe OUTPUT_VARIABLE zipped)
set(zip ${dist}/varnel-portable.zip)
list(APPEND copies
     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${portable}/LICENSE.txt
     COMMAND ${CMAKE_COMMAND} -E chdir ${portable} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
             ${zipped} LICENSE.txt README.txt)
set(inputs ${dist_programs} ${PROJECT_SOURCE_DIR}/LICENSE ${portable}/README.txt)

if(VARNEL_MAKENSIS)
  set(setup ${dist}/varnel-setup.exe)
  add_custom_command(
    OUTPUT ${setup} ${zip}
    ${copies}
    COMMAND ${VARNEL_MAKENSIS} -V2 -NOCD ${nsis_defines} -DOUTFILE=${setup}
            ${PROJECT_SOURCE_DIR}/scripts/varnel-setup.nsi
    DEPENDS ${inputs} setup_path ${PROJECT_SOURCE_DIR}/scripts/varnel-setup.nsi
    COMMENT "Building the installer dist/varnel-setup.exe and dist/varnel-portable.zip"
    VERBATIM)
  add_custom_target(dist ALL DEPENDS ${setup} ${zip})
else()
  message(STATUS "makensis not found: dist/ gets the programs but no installer")
  add_custom_command(OUTPUT ${zip} ${copies} DEPENDS ${inputs}
                     COMMENT "Building dist/varnel-portable.zip" VERBATIM)
  add_custom_target(dist ALL DEPENDS ${zip})
endif()
