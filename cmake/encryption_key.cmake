# Writes the archive password into the build tree scrambled, so that neither the
# sources nor the program hold it in the clear. Byte i is XORed with
# (0x5B + 0x2F * i) mod 256; encryption_key.cpp undoes exactly that.
if(VELORAM_ARCHIVE_PASSWORD STREQUAL "")
  message(FATAL_ERROR "VELORAM_ARCHIVE_PASSWORD must not be empty")
endif()
string(HEX "${VELORAM_ARCHIVE_PASSWORD}" password_hex)
string(LENGTH "${password_hex}" password_hex_length)
math(EXPR password_last "${password_hex_length} / 2 - 1")
set(scrambled_key "")
foreach(i RANGE 0 ${password_last})
  math(EXPR offset "${i} * 2")
  string(SUBSTRING "${password_hex}" ${offset} 2 byte)
  math(EXPR byte "0x${byte} ^ ((0x5B + 0x2F * ${i}) & 0xFF)" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND scrambled_key "${byte}, ")
endforeach()
string(APPEND scrambled_key "0")  # the terminating zero, left as it is
# file(CONFIGURE) leaves the header untouched when nothing changed, so only a new
# password rebuilds the key and repacks the archive.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/encryption_key_data.h @ONLY CONTENT
"// Made by cmake/encryption_key.cmake from VELORAM_ARCHIVE_PASSWORD: do not edit.
static unsigned char archiveKey[] = {@scrambled_key@};
")
