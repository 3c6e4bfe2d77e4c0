# The translated-code runtime. Tests that bring their own routine tables link `rc_runtime`; the board
# gets the runtime inside `translated`, together with the tables it reads (they refer to each other).
set(RC_RUNTIME_SOURCE ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp)
add_library(rc_runtime STATIC ${RC_RUNTIME_SOURCE})
target_include_directories(rc_runtime PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(rc_runtime PUBLIC m68k fiber)
