# End-to-end tests of velocrest.exe under Wine (they need Wine, Xvfb, xdotool and xwd; the test
# driver starts its own virtual display). Windows of every Wine program in the shared prefix live on
# one Wine desktop with one foreground window, so tests that show windows hold the lock
# vrc_wine_desktop: a message box elsewhere would take the keys meant for the game.
set(vrc_wine_dir ${PROJECT_SOURCE_DIR}/tools/wine)
set(vrc_e2e_work ${CMAKE_CURRENT_BINARY_DIR}/wine-e2e)

add_test(NAME host_wine_norom
  COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/velocrest-e2e norom --exe $<TARGET_FILE:velocrest>
          --work ${vrc_e2e_work})
set_tests_properties(host_wine_norom PROPERTIES TIMEOUT 180 RESOURCE_LOCK vrc_wine_desktop)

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
  add_custom_target(velocrest_synthetic_set DEPENDS ${vrc_syn_zip} ${vrc_nd_bin})
  add_dependencies(velocrest_synthetic velocrest_synthetic_set)
  add_test(NAME host_wine_synthetic
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/velocrest-e2e synthetic --exe $<TARGET_FILE:velocrest_synthetic>
            --zip ${vrc_syn_zip} --work ${vrc_e2e_work})
  set_tests_properties(host_wine_synthetic PROPERTIES TIMEOUT 300 RESOURCE_LOCK vrc_wine_desktop)
  add_test(NAME host_wine_interrupt
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/e2e-interrupt interrupt --exe $<TARGET_FILE:velocrest_synthetic>
            --zip ${vrc_syn_zip} --work ${vrc_e2e_work})
  set_tests_properties(host_wine_interrupt PROPERTIES TIMEOUT 180 RESOURCE_LOCK vrc_wine_desktop)
  add_test(NAME host_wine_unicode_folder
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/e2e-folders unicode --exe $<TARGET_FILE:velocrest_synthetic>
            --zip ${vrc_syn_zip} --work ${vrc_e2e_work})
  set_tests_properties(host_wine_unicode_folder PROPERTIES TIMEOUT 180 RESOURCE_LOCK vrc_wine_desktop)
  add_test(NAME host_wine_two_copies
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/e2e-folders two_copies --exe $<TARGET_FILE:velocrest_synthetic>
            --zip ${vrc_syn_zip} --work ${vrc_e2e_work})
  set_tests_properties(host_wine_two_copies PROPERTIES TIMEOUT 300 RESOURCE_LOCK vrc_wine_desktop)
  foreach(scenario saves sound)
    add_test(NAME host_wine_refused_${scenario}
      COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/e2e-faults ${scenario} --exe $<TARGET_FILE:velocrest_synthetic>
              --zip ${vrc_syn_zip} --work ${vrc_e2e_work})
    set_tests_properties(host_wine_refused_${scenario} PROPERTIES TIMEOUT 300 RESOURCE_LOCK vrc_wine_desktop)
  endforeach()

  # The launcher shown first: its screen against lc_render's image, a row changed, loading, and Esc.
  find_program(VRC_LAME lame)
  if(VRC_LAME)
    add_test(NAME launcher_wine_screen
      COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/launcher-e2e screen --exe $<TARGET_FILE:velocrest_synthetic>
              --zip ${vrc_syn_zip} --render $<TARGET_FILE:lc_render> --work ${vrc_e2e_work})
    set_tests_properties(launcher_wine_screen PROPERTIES TIMEOUT 300 RESOURCE_LOCK vrc_wine_desktop)
  else()
    message(STATUS "lame not found: the launcher's loading screen is not tested under Wine")
  endif()
  # The console capture beside the launcher and, with -play, before the game, on the synthetic game.
  add_test(NAME console_wine_capture
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/console-e2e capture --exe $<TARGET_FILE:velocrest_synthetic>
            --zip ${vrc_syn_zip} --console ${vrc_nd_bin} --work ${vrc_e2e_work})
  set_tests_properties(console_wine_capture PROPERTIES TIMEOUT 300 RESOURCE_LOCK vrc_wine_desktop)
  # The whole product: launcher, console capture and Original Mode's own screens against what the
  # native code draws for the same states (om_render, built on the same synthetic sets).
  add_executable(om_render ${PROJECT_SOURCE_DIR}/tools/original/om_render.cpp ${vrc_syn_cpp} ${vrc_nd_cpp})
  target_include_directories(om_render PRIVATE ${PROJECT_SOURCE_DIR}/original ${PROJECT_SOURCE_DIR}/novadeck)
  target_link_libraries(om_render PRIVATE vrc_board vrc_original vrc_novadeck)
  add_dependencies(om_render velocrest_synthetic_set)
  add_test(NAME original_wine_career
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/original-e2e career --exe $<TARGET_FILE:velocrest_synthetic>
            --zip ${vrc_syn_zip} --console ${vrc_nd_bin} --render $<TARGET_FILE:lc_render>
            --om-render $<TARGET_FILE:om_render> --work ${vrc_e2e_work})
  set_tests_properties(original_wine_career PROPERTIES TIMEOUT 600 RESOURCE_LOCK vrc_wine_desktop)
  add_test(NAME launcher_wine_quit
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/launcher-e2e quit --exe $<TARGET_FILE:velocrest_synthetic>
            --zip ${vrc_syn_zip} --work ${vrc_e2e_work})
  set_tests_properties(launcher_wine_quit PROPERTIES TIMEOUT 180 RESOURCE_LOCK vrc_wine_desktop)
  foreach(scenario play fallback)
    add_test(NAME host_wine_d3d_${scenario}
      COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/velocrest-d3d ${scenario} --exe $<TARGET_FILE:velocrest_synthetic>
              --zip ${vrc_syn_zip} --work ${vrc_e2e_work})
    set_tests_properties(host_wine_d3d_${scenario} PROPERTIES TIMEOUT 300 RESOURCE_LOCK vrc_wine_desktop)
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
  add_test(NAME host_wine_pads
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/velocrest-pads-e2e pads --exe $<TARGET_FILE:velocrest_synthetic>
            --zip ${vrc_syn_zip} --pad $<TARGET_FILE:vrc_test_pad> --work ${vrc_e2e_work})
  set_tests_properties(host_wine_pads PROPERTIES TIMEOUT 300 RESOURCE_LOCK vrc_wine_desktop)

  # The controls screen from the launcher: a key captured into keys=, and the wizard run with the test pad
  # into actions=, each screen state compared with lc_render's image.
  add_test(NAME controls_wine_keys
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/controls-e2e keys --exe $<TARGET_FILE:velocrest_synthetic>
            --zip ${vrc_syn_zip} --render $<TARGET_FILE:lc_render> --work ${vrc_e2e_work})
  set_tests_properties(controls_wine_keys PROPERTIES TIMEOUT 240 RESOURCE_LOCK vrc_wine_desktop)
  add_test(NAME controls_wine_wizard
    COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/controls-e2e wizard --exe $<TARGET_FILE:velocrest_synthetic>
            --zip ${vrc_syn_zip} --render $<TARGET_FILE:lc_render> --pad $<TARGET_FILE:vrc_test_pad>
            --work ${vrc_e2e_work})
  set_tests_properties(controls_wine_wizard PROPERTIES TIMEOUT 300 RESOURCE_LOCK vrc_wine_desktop)
endif()
# The Direct3D 11 presenter against its CPU model, and the program's choice of presenter and its
# fall-back to GDI, on a 1920x1080 virtual display.
add_executable(present_check ${vrc_wine_dir}/present_check.cpp ${CMAKE_CURRENT_SOURCE_DIR}/win_d3d.cpp)
target_include_directories(present_check PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(present_check PRIVATE vrc_hostcore)
add_test(NAME host_wine_d3d_present
  COMMAND ${Python3_EXECUTABLE} ${vrc_wine_dir}/velocrest-d3d present --exe $<TARGET_FILE:present_check>
          --work ${vrc_e2e_work})
set_tests_properties(host_wine_d3d_present PROPERTIES TIMEOUT 300 RESOURCE_LOCK vrc_wine_desktop)
