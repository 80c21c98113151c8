# How the programs are built and installed on Linux: with the hardening that Debian asks of what
# is dynamically linked, stripped of the compilers' notes when the install strips, and with man
# pages compressed.

if(NOT WIN32)
  # Relocations bound and write-protected before the program runs.
  add_link_options(-Wl,-z,relro,-z,now)
  # Checked string and memory calls where the compiler optimizes (they need it); the sanitizers
  # check those calls themselves.
  if(NOT VARNEL_SANITIZE AND NOT VARNEL_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
endif()

# Installs a program's target into the bin folder. A stripped install (`cmake --install --strip`,
# and every package) also drops the .comment section, the compilers' version strings that the
# static C and C++ run time brings along.
function(varnel_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT WIN32)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  endif()
endfunction()

# Installs a file gzipped, as Debian keeps man pages and changelogs, into destination; the file
# itself stays readable in the build folder (a man page with `man -l`).
function(varnel_install_gzipped file destination)
  get_filename_component(name ${file} NAME)
  set(compressed ${file}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND gzip -9 -n -c ${file} > ${compressed}
    DEPENDS ${file}
    VERBATIM)
  add_custom_target(gzip_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

# Installs a man page of section 1, gzipped.
function(varnel_install_man_page page)
  varnel_install_gzipped(${page} ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
