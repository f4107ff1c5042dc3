# Included by the icon checks: the sizes zuvo-icon writes, and functions that
# look at a file read with file(READ ... HEX) into the variable `hex`.

set(icon_sizes 16 24 32 48 64 128 256)

# Big-endian unsigned integer of BYTES bytes at byte OFFSET (a number or an
# expression such as "${entry} + 6"), as PNG stores its numbers.
function(read_be out offset bytes)
  math(EXPR at "(${offset}) * 2")
  math(EXPR digits "${bytes} * 2")
  string(SUBSTRING "${hex}" ${at} ${digits} word)
  math(EXPR value "0x${word}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# Fails, naming WHAT, unless a SIZE x SIZE 8-bit RGBA PNG image starts at byte
# OFFSET: the signature, then the IHDR chunk with width, height, bit depth and
# colour type.
function(check_png_header what offset size)
  string(LENGTH "${hex}" hex_length)
  math(EXPR needed "(${offset} + 26) * 2")
  if(hex_length LESS needed)
    message(FATAL_ERROR "${what}: too short for a PNG header")
  endif()
  math(EXPR at "(${offset}) * 2")
  string(SUBSTRING "${hex}" ${at} 32 signature)
  if(NOT signature STREQUAL "89504e470d0a1a0a0000000d49484452")
    message(FATAL_ERROR "${what}: not a PNG image")
  endif()
  read_be(width "${offset} + 16" 4)
  read_be(height "${offset} + 20" 4)
  read_be(depth "${offset} + 24" 1)
  read_be(colour "${offset} + 25" 1)
  if(NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "${what}: a ${width}x${height} PNG, expected ${size}x${size}")
  endif()
  if(NOT depth EQUAL 8 OR NOT colour EQUAL 6)
    message(FATAL_ERROR "${what}: PNG is not 8-bit RGBA (depth ${depth}, colour type ${colour})")
  endif()
endfunction()
