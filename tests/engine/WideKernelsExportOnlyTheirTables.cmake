# Fails when an object file built for a wide vector target defines a global or weak symbol other
# than its kernel table: an inline function or template emitted there could be the copy that the
# linker keeps for every caller, and would crash a processor without that target.
string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${NM} --defined-only --demangle ${objects}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
    # Global, unique and weak symbols; the sanitizers' own start with two underscores.
    if(line MATCHES "^[0-9a-f]+ [A-Zuvw] (.*)$" AND NOT CMAKE_MATCH_1 MATCHES "^(skel::k[A-Za-z0-9]+Kernels|__)")
        string(APPEND exported "\n  ${CMAKE_MATCH_1}")
    endif()
endforeach()
if(exported)
    message(FATAL_ERROR "wide kernels export more than their tables:${exported}")
endif()
list(LENGTH objects count)
message(STATUS "${count} wide kernel objects export only their tables")
