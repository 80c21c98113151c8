# The project's one version in the forms that Windows resources and the installer take, and the
# publisher, the holder named in the licence's copyright line.
foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    set(version_${part} 0)
  else()
    set(version_${part} ${PROJECT_VERSION_${part}})
  endif()
endforeach()
set(VARNEL_VERSION_QUAD ${version_MAJOR}.${version_MINOR}.${version_PATCH}.${version_TWEAK})
string(REPLACE "." "," VARNEL_VERSION_COMMAS ${VARNEL_VERSION_QUAD})
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?[0-9, -]+ " "" VARNEL_PUBLISHER "${VARNEL_COPYRIGHT}")
