# Run with cmake -P at build time. Joins the page scripts, bakes in the
# platform domain and writes them as a byte array into a C++ source.
#   BRIDGE, GUARD   the two .js sources, in the order they run
#   TEMPLATE        page_scripts.cpp.in
#   OUTPUT          the .cpp to write
#   PLATFORM_DOMAIN the build-time platform domain
foreach(_var BRIDGE GUARD TEMPLATE OUTPUT PLATFORM_DOMAIN)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "embed_page_scripts: ${_var} is not set")
  endif()
endforeach()

set(_placeholder "@TALVO_PLATFORM_DOMAIN@")
set(_parts "")
foreach(_src "${BRIDGE}" "${GUARD}")
  file(READ "${_src}" _text)
  # One line feed between the parts, none doubled at the seam.
  string(REGEX REPLACE "[\r\n]+$" "" _text "${_text}")
  string(APPEND _parts "${_text}\n")
endforeach()

# A lost placeholder would leave the bridge trusting no platform host.
string(FIND "${_parts}" "${_placeholder}" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "embed_page_scripts: no ${_placeholder} in ${BRIDGE} or ${GUARD}")
endif()
string(REPLACE "${_placeholder}" "${PLATFORM_DOMAIN}" _parts "${_parts}")

string(HEX "${_parts}" _hex)
# 16 bytes a line, then every byte as 0xNN.
string(REPEAT "[0-9a-f]" 32 _line)
string(REGEX REPLACE "(${_line})" "\\1\n" _hex "${_hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," PAGE_SCRIPTS_BYTES "${_hex}")
string(REGEX REPLACE "\n$" "" PAGE_SCRIPTS_BYTES "${PAGE_SCRIPTS_BYTES}")
string(REPLACE "\n" "\n    " PAGE_SCRIPTS_BYTES "    ${PAGE_SCRIPTS_BYTES}")

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
# configure_file leaves an unchanged output untouched; the build must see
# it as newer than its inputs or it would run this step every time.
file(TOUCH "${OUTPUT}")
