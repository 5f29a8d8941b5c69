# tarvo.exe holds the application manifest of windows/tarvo.manifest, byte for byte, as its only
# resource: type RT_MANIFEST (24), ID 1, language 1033 (0x409). The Linux build's manifest test checks
# what the manifest declares.
#   cmake -DOBJDUMP=<objdump> -DEXE=<tarvo.exe> -DMANIFEST=<tarvo.manifest> -P embedded_manifest_test.cmake

execute_process(COMMAND ${OBJDUMP} -p ${EXE} RESULT_VARIABLE result OUTPUT_VARIABLE headers ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${EXE}: ${error}")
endif()
string(FIND "${headers}" "The .rsrc Resource Directory section:" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${EXE} has no resource section")
endif()
string(SUBSTRING "${headers}" ${at} -1 resources)
string(REGEX REPLACE "\n[ \t]*\n.*" "" resources "${resources}")

string(REGEX MATCHALL "Entry: ID: 0x[0-9a-fA-F]+" entries "${resources}")
string(REGEX MATCHALL "Entry: name:" named "${resources}")
string(REGEX MATCHALL "Leaf: Addr: 0x[0-9a-fA-F]+, Size: 0x[0-9a-fA-F]+" leaves "${resources}")
set(expected_entries "Entry: ID: 0x000018" "Entry: ID: 0x000001" "Entry: ID: 0x000409")
if(NOT entries STREQUAL expected_entries OR named OR NOT leaves MATCHES "^Leaf[^;]*$")
    message(FATAL_ERROR "expected exactly one resource, type 24, ID 1, language 0x409; found:\n${resources}")
endif()

file(SIZE ${MANIFEST} manifest_size)
string(REGEX MATCH "Size: 0x([0-9a-fA-F]+)" size_text "${leaves}")
math(EXPR leaf_size "0x${CMAKE_MATCH_1}")
if(NOT leaf_size EQUAL manifest_size)
    message(FATAL_ERROR "the resource holds ${leaf_size} bytes; tarvo.manifest has ${manifest_size}")
endif()
file(READ ${MANIFEST} manifest_hex HEX)
file(READ ${EXE} exe_hex HEX)
string(FIND "${exe_hex}" "${manifest_hex}" found)
if(found EQUAL -1)
    message(FATAL_ERROR "tarvo.manifest is not inside ${EXE} byte for byte")
endif()
message(STATUS "tarvo.exe embeds tarvo.manifest as its only resource (24/1/0x409, ${leaf_size} bytes)")
