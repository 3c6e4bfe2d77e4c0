# End-to-end tests of velocrest.exe under Wine (they need Wine, Xvfb, xdotool and xwd; the test
# driver starts its own virtual display). Windows of every Wine program in the shared prefix live on
# one Wine desktop with one foreground window, so tests that show windows hold the lock
# vrc_wine_desktop: a message box elsewhere would take the keys meant for the game.
set(vrc_wine_dir ${PROJECT_SOURCE_DIR}/tools/wine)
set(vrc_e2e_work ${CMAKE_CURRENT_BINARY_DIR}/wine-e2e)

# One scenario of a driver script in tools/wine, run with the shared work folder and the desktop lock.
function(vrc_wine_test name timeout script scenario)
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/${script} ${scenario} ${ARGN} --work ${vrc_e2e_work})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} RESOURCE_LOCK vrc_wine_desktop)
endfunction()

vrc_wine_test(host_wine_norom 180 velocrest-e2e norom --exe $<TARGET_FILE:velocrest>)
vrc_wine_test(host_wine_terminal 180 velocrest-e2e terminal --exe $<TARGET_FILE:velocrest>)

# A test build whose ROM table names a synthetic set made from two small 68000 programs.
find_program(VRC_M68K_AS m68k-linux-gnu-as)
if(VRC_M68K_AS)
  string(REGEX REPLACE "as$" "" vrc_m68k_prefix ${VRC_M68K_AS})
  set(vrc_syn_zip ${CMAKE_CURRENT_BINARY_DIR}/synthetic/velocrest.zip)
  set(vrc_syn_cpp ${CMAKE_CURRENT_BINARY_DIR}/synthetic/romset_override.cpp)
  add_custom_command(
    OUTPUT ${vrc_syn_zip} ${vrc_syn_cpp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/synthetic
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/make-synthetic-set --tools ${vrc_m68k_prefix}
            --zip ${vrc_syn_zip} --cpp ${vrc_syn_cpp}
    DEPENDS ${vrc_wine_dir}/make-synthetic-set ${vrc_wine_dir}/synthetic_main.s ${vrc_wine_dir}/synthetic_sub.s
    COMMENT "Assembling the synthetic ROM set")
  # The same build also accepts the synthetic console game that the capture's native tests run.
  set(vrc_nd_bin ${CMAKE_CURRENT_BINARY_DIR}/synthetic/nd_game.bin)
  set(vrc_nd_cpp ${CMAKE_CURRENT_BINARY_DIR}/synthetic/nd_override.cpp)
  file(GLOB vrc_nd_sources ${PROJECT_SOURCE_DIR}/tests/novadeck/programs/capture_game.s
       ${PROJECT_SOURCE_DIR}/tests/novadeck/programs/*.inc)
  add_custom_command(
    OUTPUT ${vrc_nd_bin} ${vrc_nd_cpp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/synthetic
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/make-synthetic-console --tools ${vrc_m68k_prefix}
            --bin ${vrc_nd_bin} --cpp ${vrc_nd_cpp}
    DEPENDS ${vrc_wine_dir}/make-synthetic-console ${vrc_nd_sources}
    COMMENT "Assembling the synthetic console game")
  vrc_host_program(velocrest_synthetic ${vrc_syn_cpp} ${vrc_nd_cpp})
  set(vrc_syn_args --exe $<TARGET_FILE:velocrest_synthetic> --zip ${vrc_syn_zip})
  add_custom_target(velocrest_synthetic_set DEPENDS ${vrc_syn_zip} ${vrc_nd_bin})
  add_dependencies(velocrest_synthetic velocrest_synthetic_set)
  vrc_wine_test(host_wine_synthetic 300 velocrest-e2e synthetic ${vrc_syn_args})
  vrc_wine_test(host_wine_interrupt 180 e2e-interrupt interrupt ${vrc_syn_args})
  vrc_wine_test(host_wine_unicode_folder 180 e2e-folders unicode ${vrc_syn_args})
  vrc_wine_test(host_wine_two_copies 300 e2e-folders two_copies ${vrc_syn_args})
  vrc_wine_test(host_wine_settings_bytes 300 e2e-folders settings ${vrc_syn_args} --console ${vrc_nd_bin})
  foreach(scenario saves sound)
    vrc_wine_test(host_wine_refused_${scenario} 300 e2e-faults ${scenario} ${vrc_syn_args})
  endforeach()
  # Files the program cannot use: told with their own reasons, never written over.
  vrc_wine_test(host_wine_cut_scores 300 e2e-faults scores ${vrc_syn_args})
  vrc_wine_test(host_wine_reset_refused 180 e2e-faults reset ${vrc_syn_args})
  vrc_wine_test(host_wine_rom_reasons 300 e2e-faults roms ${vrc_syn_args} --console ${vrc_nd_bin})

  # The launcher shown first: its screen against lc_render's image, a row changed, loading, and Esc.
  find_program(VRC_LAME lame)
  if(VRC_LAME)
    vrc_wine_test(launcher_wine_screen 300 launcher-e2e screen
      ${vrc_syn_args} --render $<TARGET_FILE:lc_render>)
  else()
    message(STATUS "lame not found: the launcher's loading screen is not tested under Wine")
  endif()
  # The console capture beside the launcher and, with -play, before the game, on the synthetic game.
  vrc_wine_test(console_wine_capture 300 console-e2e capture ${vrc_syn_args} --console ${vrc_nd_bin})
  # The whole product: launcher, console capture and Original Mode's own screens against what the
  # native code draws for the same states (om_render, built on the same synthetic sets).
  add_executable(om_render ${PROJECT_SOURCE_DIR}/tools/original/om_render.cpp ${vrc_syn_cpp} ${vrc_nd_cpp})
  target_include_directories(om_render PRIVATE ${PROJECT_SOURCE_DIR}/original ${PROJECT_SOURCE_DIR}/novadeck)
  target_link_libraries(om_render PRIVATE vrc_board vrc_original vrc_novadeck vrc_hostcore)
  add_dependencies(om_render velocrest_synthetic_set)
  # Original Mode's career needs the arcade's hooks, which only translated routines carry: it and the
  # career's unreadable saves run in a build with the synthetic set (tools/check-romset-build makes one
  # and runs them there). A build without
  # routines shows instead that the mode is not offered, and why.
  if(VRC_ROMSET)
    set(vrc_original_scenario career)
  else()
    set(vrc_original_scenario unoffered)
  endif()
  vrc_wine_test(original_wine_${vrc_original_scenario} 600 original-e2e ${vrc_original_scenario}
    ${vrc_syn_args} --console ${vrc_nd_bin} --render $<TARGET_FILE:lc_render>
    --om-render $<TARGET_FILE:om_render>)
  if(VRC_ROMSET)
    vrc_wine_test(original_wine_unreadable 300 e2e-faults career ${vrc_syn_args} --console ${vrc_nd_bin})
  endif()
  vrc_wine_test(launcher_wine_quit 180 launcher-e2e quit ${vrc_syn_args})
  foreach(scenario play fallback)
    vrc_wine_test(host_wine_d3d_${scenario} 300 velocrest-d3d ${scenario} ${vrc_syn_args})
  endforeach()
else()
  message(STATUS "m68k-linux-gnu-as not found: the synthetic end-to-end test of velocrest.exe is left out")
endif()

# The test pad: our own xinput1_4.dll, answering XInputGetState from a file the pad scenario rewrites.
# It is built into a folder of its own, so that it never sits beside a velocrest.exe, and reaches a
# test's program folder only by the scenario's copy and DLL override.
add_library(vrc_test_pad SHARED ${vrc_wine_dir}/test_pad.cpp ${vrc_wine_dir}/test_pad.def)
set_target_properties(vrc_test_pad PROPERTIES OUTPUT_NAME xinput1_4 PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_pad
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_pad)
if(VRC_M68K_AS)
  vrc_wine_test(host_wine_pads 300 velocrest-pads-e2e pads ${vrc_syn_args} --pad $<TARGET_FILE:vrc_test_pad>)

  # The controls screen from the launcher: a key captured into keys=, and the wizard run with the test pad
  # into actions=, each screen state compared with lc_render's image.
  vrc_wine_test(controls_wine_keys 240 controls-e2e keys ${vrc_syn_args} --render $<TARGET_FILE:lc_render>)
  vrc_wine_test(controls_wine_wizard 300 controls-e2e wizard
    ${vrc_syn_args} --render $<TARGET_FILE:lc_render> --pad $<TARGET_FILE:vrc_test_pad>)
endif()
# The Direct3D 11 presenter against its CPU model, and the program's choice of presenter and its
# fall-back to GDI, on a 1920x1080 virtual display.
add_executable(present_check ${vrc_wine_dir}/present_check.cpp ${CMAKE_CURRENT_SOURCE_DIR}/win_d3d.cpp)
target_include_directories(present_check PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(present_check PRIVATE vrc_hostcore)
vrc_wine_test(host_wine_d3d_present 300 velocrest-d3d present --exe $<TARGET_FILE:present_check>)

# The kit's reading of how a program ended (a crash reported by Wine, Wine's own death by a signal), on a
# small program of its own.
add_executable(crash_check ${vrc_wine_dir}/crash_check.cpp)
vrc_wine_test(host_wine_kit_endings 180 e2e-endings endings --exe $<TARGET_FILE:crash_check>)
