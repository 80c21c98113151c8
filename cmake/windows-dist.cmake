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

# The licence with Windows line ends, as the installer shows and installs it and the zip holds it.
set(license ${PROJECT_BINARY_DIR}/resources/LICENSE.txt)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${license} @ONLY NEWLINE_STYLE CRLF)

# The installer's own version and its registry entries come from the same places.
set(nsis_defines -DVERSION=${PROJECT_VERSION} -DVERSION_QUAD=${VARNEL_VERSION_QUAD}
                 -DVERSION_MAJOR=${version_MAJOR} -DVERSION_MINOR=${version_MINOR}
                 "-DPUBLISHER=${VARNEL_PUBLISHER}" "-DCOPYRIGHT=${VARNEL_COPYRIGHT}"
                 -DLICENSE_NAME=${VARNEL_LICENSE} -DDIST=${dist} -DLICENSE=${license}
                 -DSETUP_PATH=$<TARGET_FILE:setup_path> -DSETUP_FILES=$<TARGET_FILE:setup_files>)
if(TARGET varnel)
  get_target_property(icon varnel VARNEL_ICON)
  list(APPEND nsis_defines -DWITH_WINDOWS -DICON=${icon})
endif()

# The installer's and the uninstaller's helpers for the PATH and for the installed files; not
# shipped.
foreach(helper IN ITEMS setup_path setup_files)
  add_executable(${helper} ${PROJECT_SOURCE_DIR}/win32/${helper}.cpp)
  target_compile_definitions(${helper} PRIVATE UNICODE _UNICODE)
  target_link_options(${helper} PRIVATE -municode)
  target_link_libraries(${helper} PRIVATE varnel_warnings)
endforeach()

# The zip holds one folder, Varnel, as unpacking it should make.
set(portable_folder ${portable}/Varnel)
configure_file(${PROJECT_SOURCE_DIR}/win32/README.txt.in ${portable_folder}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
set(copies COMMAND ${CMAKE_COMMAND} -E make_directory ${dist} ${portable_folder})
foreach(program IN LISTS dist_programs)
  list(APPEND copies COMMAND ${CMAKE_STRIP} -o ${dist}/${program}.exe $<TARGET_FILE:${program}>
                     COMMAND ${CMAKE_COMMAND} -E copy ${dist}/${program}.exe ${portable_folder}/)
endforeach()
list(TRANSFORM dist_programs APPEND .exe OUTPUT_VARIABLE zipped)
list(APPEND zipped LICENSE.txt README.txt)
list(TRANSFORM zipped PREPEND Varnel/)
set(zip ${dist}/varnel-portable.zip)
list(APPEND copies
     COMMAND ${CMAKE_COMMAND} -E copy ${license} ${portable_folder}/LICENSE.txt
     COMMAND ${CMAKE_COMMAND} -E chdir ${portable} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
             ${zipped})
set(inputs ${dist_programs} ${license} ${portable_folder}/README.txt)

if(VARNEL_MAKENSIS)
  # The welcome and finish pages' picture, drawn around the program's icon for 96, 144 and 192
  # dots per inch, as the 24-bit bitmaps the pages show.
  find_program(VARNEL_PNGTOPNM pngtopnm REQUIRED)
  find_program(VARNEL_PPMTOBMP ppmtobmp REQUIRED)
  set(icon_svg ${PROJECT_SOURCE_DIR}/app/varnel.svg)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${icon_svg})
  file(READ ${icon_svg} icon)
  string(REGEX REPLACE "^.*<svg[^>]*>(.*)</svg>.*$" "\\1" icon "${icon}")
  set(picture_svg ${PROJECT_BINARY_DIR}/resources/setup-picture.svg)
  configure_file(${PROJECT_SOURCE_DIR}/win32/setup-picture.svg.in ${picture_svg} @ONLY)
  set(pictures)
  foreach(scale IN ITEMS "96;164;314" "144;246;471" "192;328;628")
    list(GET scale 0 dpi)
    list(GET scale 1 width)
    list(GET scale 2 height)
    set(picture ${PROJECT_BINARY_DIR}/resources/setup-picture-${dpi}.bmp)
    add_custom_command(
      OUTPUT ${picture}
      COMMAND sh -c "\"$1\" -w ${width} -h ${height} \"$2\" | \"$3\" -quiet | \"$4\" -quiet -bpp 24 >\"$5\""
              sh ${VARNEL_RSVG_CONVERT} ${picture_svg} ${VARNEL_PNGTOPNM} ${VARNEL_PPMTOBMP} ${picture}
      DEPENDS ${picture_svg} COMMENT "Drawing the installer's picture for ${dpi} dpi" VERBATIM)
    list(APPEND pictures ${picture})
    list(APPEND nsis_defines -DPICTURE_${dpi}=${picture})
  endforeach()

  set(setup ${dist}/varnel-setup.exe)
  add_custom_command(
    OUTPUT ${setup} ${zip}
    ${copies}
    COMMAND ${VARNEL_MAKENSIS} -V2 -NOCD ${nsis_defines} -DOUTFILE=${setup}
            ${PROJECT_SOURCE_DIR}/scripts/varnel-setup.nsi
    DEPENDS ${inputs} ${pictures} setup_path setup_files ${PROJECT_SOURCE_DIR}/scripts/varnel-setup.nsi
    COMMENT "Building the installer dist/varnel-setup.exe and dist/varnel-portable.zip"
    VERBATIM)
  add_custom_target(dist ALL DEPENDS ${setup} ${zip})
else()
  message(STATUS "makensis not found: dist/ gets the programs but no installer")
  add_custom_command(OUTPUT ${zip} ${copies} DEPENDS ${inputs}
                     COMMENT "Building dist/varnel-portable.zip" VERBATIM)
  add_custom_target(dist ALL DEPENDS ${zip})
endif()
