# velocrest.exe: the Windows program, its resources, and its end-to-end tests under Wine.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(vrc_icon ${CMAKE_CURRENT_BINARY_DIR}/velocrest.ico)
add_custom_command(
  OUTPUT ${vrc_icon}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_icon.py ${vrc_icon}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_icon.py
  COMMENT "Drawing the application icon")
set(VRC_ICON ${vrc_icon})
set(VRC_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/velocrest.manifest)
set(VRC_BACKGROUND ${PROJECT_SOURCE_DIR}/launcher/background.png)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/velocrest.rc.in ${CMAKE_CURRENT_BINARY_DIR}/velocrest.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/velocrest.rc PROPERTIES
  OBJECT_DEPENDS "${vrc_icon};${VRC_MANIFEST};${VRC_BACKGROUND}")

# The program's sources; a test build adds one unit that names a synthetic ROM set.
set(vrc_host_sources
  win_main.cpp win_window.cpp win_loop.cpp win_present.cpp win_d3d.cpp win_settings.cpp win_rom.cpp
  win_pads.cpp win_launcher.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/velocrest.rc)

function(vrc_host_program name)
  add_executable(${name} WIN32 ${vrc_host_sources} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/original
                             ${PROJECT_SOURCE_DIR}/novadeck)
  target_link_libraries(${name} PRIVATE vrc_hostcore vrc_board vrc_original vrc_novadeck vrc_launcher winmm gdi32 user32)
endfunction()

vrc_host_program(velocrest)

include(${CMAKE_CURRENT_SOURCE_DIR}/wine_tests.cmake)
