# The programs the project installs, one a line. Each one
#   - knows the project's version (QUORVEX_VERSION, which --version prints),
#   - has its manual page packaging/man/<program>.1, installed gzip'd in man1,
#   - loses the compilers' .comment and .note sections when the install
#     strips (cpack, cmake --install --strip), as Debian's own packages do.
# Included after the folders that make the targets; a program that this
# platform does not build (the simulator outside POSIX) is skipped.
include(GNUInstallDirs)

set(QUORVEX_PROGRAMS
  quorvex
  quorvex-cli
  quorvex-devsim
)

find_program(QUORVEX_GZIP gzip)
foreach(program IN LISTS QUORVEX_PROGRAMS)
  if(NOT TARGET ${program})
    continue()
  endif()
  target_compile_definitions(${program} PRIVATE QUORVEX_VERSION="${PROJECT_VERSION}")

  if(QUORVEX_GZIP)
    # Made at configure time, so an install finds it whichever targets were
    # built; a change of the page reruns the configure. -n keeps the name and
    # time stamp out of the archive, so the same page gives the same bytes.
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
    set(source ${PROJECT_SOURCE_DIR}/packaging/man/${program}.1)
    file(READ ${source} text)
    string(CONFIGURE "${text}" text @ONLY)
    # A page whose head names the project without a version gets it here, so
    # the source page reads right as it stands.
    string(REGEX REPLACE "^(\\.TH [^\n]* \")quorvex(\" )" "\\1quorvex ${PROJECT_VERSION}\\2" text "${text}")
    file(CONFIGURE OUTPUT ${page} CONTENT "${text}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    execute_process(COMMAND ${QUORVEX_GZIP} -9 -n -f -k ${page} COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  # The programs are installed in bin/ by their folders' install rules, which run before this one.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${program}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

# Where each program stands in this build folder, one "name<TAB>path" a line:
# ./run.sh tells the user from it.
set(where "")
foreach(program IN LISTS QUORVEX_PROGRAMS)
  if(TARGET ${program})
    string(APPEND where "${program}\t$<TARGET_FILE:${program}>\n")
  endif()
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/programs.tsv CONTENT "${where}")

# quorvex-cli's bash completion, where bash-completion looks for it on demand.
if(TARGET quorvex-cli AND NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/quorvex-cli.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvex-cli)
endif()
