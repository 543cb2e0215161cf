# The Windows programs' resources (windres): a version resource for each, and
# for the window its icon; each its manifest (the window: per-monitor DPI awareness).
#   quorvex_windows_resources(<target> FILE <name.exe> DESCRIPTION <text> [WINDOW] [MANIFEST <file>])
# MANIFEST: a program's own manifest (the window's is src/app/quorvex_win.manifest).
# The icon is made at build time from the PNG renditions in packaging/icons
# (icotool, Debian's icoutils; scripts/build-windows.sh installs it). Without
# icotool the window is built without an icon.

find_program(QUORVEX_ICOTOOL icotool)

function(quorvex_windows_resources target)
  cmake_parse_arguments(R "WINDOW" "FILE;DESCRIPTION;MANIFEST" "" ${ARGN})
  set(QUORVEX_RC_FILE ${R_FILE})
  set(QUORVEX_RC_DESCRIPTION ${R_DESCRIPTION})
  get_filename_component(QUORVEX_RC_NAME ${R_FILE} NAME_WE)
  set(QUORVEX_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(QUORVEX_RC_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(QUORVEX_RC_EXTRA "")
  set(depends "")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resources/${QUORVEX_RC_NAME})
  if(R_WINDOW AND NOT R_MANIFEST)
    set(R_MANIFEST ${PROJECT_SOURCE_DIR}/src/app/quorvex_win.manifest)
  endif()
  if(R_MANIFEST)
    set(manifest ${out}/${QUORVEX_RC_NAME}.manifest)
    configure_file(${R_MANIFEST} ${manifest} @ONLY)
    # 1 24: the manifest the loader reads for a program (RT_MANIFEST, id 1).
    string(APPEND QUORVEX_RC_EXTRA "1 24 \"${manifest}\"\n")
    list(APPEND depends ${manifest})
  endif()
  if(R_WINDOW)
    if(QUORVEX_ICOTOOL)
      set(icon ${out}/${QUORVEX_RC_NAME}.ico)
      set(pngs "")
      foreach(size 16 32 48 64 128)
        list(APPEND pngs ${PROJECT_SOURCE_DIR}/packaging/icons/org.quorvex.Quorvex-${size}.png)
      endforeach()
      set(large ${PROJECT_SOURCE_DIR}/packaging/icons/org.quorvex.Quorvex-256.png)
      # The 256-pixel rendition stays PNG inside the icon, as Windows reads it.
      add_custom_command(OUTPUT ${icon}
        COMMAND ${QUORVEX_ICOTOOL} -c -o ${icon} ${pngs} --raw=${large}
        DEPENDS ${pngs} ${large}
        COMMENT "Making the window's icon ${QUORVEX_RC_NAME}.ico")
      # Id 1: the window class loads it by that number (win32/main_window.h).
      string(APPEND QUORVEX_RC_EXTRA "1 ICON \"${icon}\"\n")
      list(APPEND depends ${icon})
    else()
      message(STATUS "icotool (icoutils) not found: ${R_FILE} is built without an icon")
    endif()
  endif()
  set(rc ${out}/${QUORVEX_RC_NAME}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/src/app/program_win.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
