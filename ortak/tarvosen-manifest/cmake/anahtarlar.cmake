# The two built-in release keys: ids and Ed25519 public keys (44 characters of
# standard Base64). Only the public halves live here; the publisher keeps the private
# halves on the signing side. A release signed with other keys is refused, so a
# build for another publisher sets all four values, e.g.
#   cmake --preset release -DTARVOSEN_ANAHTAR_1=... -DTARVOSEN_ANAHTAR_1_KIMLIGI=...
set(TARVOSEN_ANAHTAR_1_KIMLIGI "m1" CACHE STRING "Id of the first built-in release key (a letter and a digit)")
set(TARVOSEN_ANAHTAR_1 "yRjehsIjVGsxh7LtLrDJEiZYCcGRhtPlvbExm9i0A5Y=" CACHE STRING
    "First built-in release public key, standard Base64 of 32 bytes")
set(TARVOSEN_ANAHTAR_2_KIMLIGI "y1" CACHE STRING "Id of the second built-in release key (a letter and a digit)")
set(TARVOSEN_ANAHTAR_2 "W0DfO7Rg8DBqBvDYvYFKtr5p7KwygAWgyw3TE/Njm0Y=" CACHE STRING
    "Second built-in release public key, standard Base64 of 32 bytes")

# The program holds each key text as four pieces of 11 characters and joins them at
# run time, so the key never appears whole in the binary.
set(tarvosen_anahtar_tanimlari "")
foreach(no 1 2)
  set(kimlik "${TARVOSEN_ANAHTAR_${no}_KIMLIGI}")
  set(anahtar "${TARVOSEN_ANAHTAR_${no}}")
  if(NOT kimlik MATCHES "^[a-z][0-9]$")
    message(FATAL_ERROR "TARVOSEN_ANAHTAR_${no}_KIMLIGI must be a letter a-z followed by a digit, not '${kimlik}'")
  endif()
  if(NOT anahtar MATCHES "^[A-Za-z0-9+/]+=$")
    message(FATAL_ERROR "TARVOSEN_ANAHTAR_${no} must be standard Base64 with one '=' of padding")
  endif()
  string(LENGTH "${anahtar}" uzunluk)
  if(NOT uzunluk EQUAL 44)
    message(FATAL_ERROR "TARVOSEN_ANAHTAR_${no} must be 44 characters of Base64, not ${uzunluk}")
  endif()
  list(APPEND tarvosen_anahtar_tanimlari "TARVOSEN_ANAHTAR_${no}_KIMLIGI=\"${kimlik}\"")
  foreach(parca 0 1 2 3)
    math(EXPR bas "${parca} * 11")
    string(SUBSTRING "${anahtar}" ${bas} 11 metin)
    list(APPEND tarvosen_anahtar_tanimlari "TARVOSEN_ANAHTAR_${no}_P${parca}=\"${metin}\"")
  endforeach()
endforeach()
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/imza.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS ${tarvosen_anahtar_tanimlari})
