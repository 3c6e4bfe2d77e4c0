# The board's video: decoding, palette, tile/text layers, road, sprites and composition.
add_library(vrc_video STATIC
  ${CMAKE_CURRENT_LIST_DIR}/video.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_sprite.cpp)
target_include_directories(vrc_video PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vrc_video PUBLIC vrc_ndscene)
