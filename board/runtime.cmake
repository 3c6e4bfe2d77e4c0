# The translated-code runtime. The routine tables come from the `translated` library (or a test's own).
add_library(rc_runtime STATIC ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp)
target_include_directories(rc_runtime PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(rc_runtime PUBLIC m68k fiber)
