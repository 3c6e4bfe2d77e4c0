# The arranged soundtrack's player, a library of its own so that tests can link it without the board.
if(NOT TARGET vrc_music)
  add_library(vrc_music STATIC ${CMAKE_CURRENT_LIST_DIR}/music.cpp)
  target_include_directories(vrc_music PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(vrc_music PUBLIC vrc_mp3)
endif()
