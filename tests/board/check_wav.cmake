# Runs vrc_headless with --wav over frames FROM..FRAMES of a Z80 program and checks the file: a
# 48000 Hz 16-bit stereo header, exactly 48000 frames a second of the arcade's 60.0546 for the range,
# and sound in it.
# -DHEADLESS= -DMAIN= -DSUB= -DSOUND= -DFRAMES= -DFROM= -DOUT=
execute_process(
  COMMAND ${HEADLESS} --main ${MAIN} --sub ${SUB} --sound ${SOUND} --frames ${FRAMES} --quiet
          --wav ${OUT} --wav-from ${FROM}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vrc_headless failed: ${rc}")
endif()

math(EXPR before "${FROM} - 1")
# Output frames of the first N game frames: floor(N * 48000 / 60.0546), in integer arithmetic.
math(EXPR expected "${FRAMES} * 480000000 / 600546 - ${before} * 480000000 / 600546")
math(EXPR data_bytes "${expected} * 4")
math(EXPR file_bytes "${data_bytes} + 44")
file(SIZE ${OUT} size)
if(NOT size EQUAL file_bytes)
  message(FATAL_ERROR "${OUT}: ${size} bytes, expected ${file_bytes} (${expected} frames)")
endif()

function(le32 offset out)
  file(READ ${OUT} hex OFFSET ${offset} LIMIT 4 HEX)
  string(SUBSTRING ${hex} 6 2 b3)
  string(SUBSTRING ${hex} 4 2 b2)
  string(SUBSTRING ${hex} 2 2 b1)
  string(SUBSTRING ${hex} 0 2 b0)
  math(EXPR v "0x${b3}${b2}${b1}${b0}")
  set(${out} ${v} PARENT_SCOPE)
endfunction()

file(READ ${OUT} riff LIMIT 4 HEX)
file(READ ${OUT} wave OFFSET 8 LIMIT 8 HEX)
file(READ ${OUT} data OFFSET 36 LIMIT 4 HEX)
le32(24 rate)
le32(40 declared)
le32(4 riff_size)
file(READ ${OUT} format HEX OFFSET 20 LIMIT 4)
file(READ ${OUT} bits HEX OFFSET 32 LIMIT 4)
math(EXPR riff_expected "${data_bytes} + 36")
# "RIFF", "WAVEfmt ", "data"
if(NOT riff STREQUAL "52494646" OR NOT wave STREQUAL "57415645666d7420" OR NOT data STREQUAL "64617461" OR NOT rate EQUAL 48000
   OR NOT declared EQUAL data_bytes OR NOT riff_size EQUAL riff_expected OR NOT format STREQUAL "01000200"
   OR NOT bits STREQUAL "04001000")
  message(FATAL_ERROR "${OUT}: bad header (${riff} ${wave} ${data} rate ${rate} data ${declared} riff ${riff_size} "
                      "format ${format} block/bits ${bits})")
endif()

# The last quarter of a second must not be silent.
math(EXPR tail "${file_bytes} - 48000")
file(READ ${OUT} samples OFFSET ${tail} HEX)
string(REGEX REPLACE "0" "" nonzero "${samples}")
string(LENGTH "${nonzero}" loud)
if(loud LESS 1000)
  message(FATAL_ERROR "${OUT}: the end of the range is silent")
endif()
