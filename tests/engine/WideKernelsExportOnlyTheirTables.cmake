# Fails when an object file built for a wide vector target defines a global or weak symbol other
# than its kernel table: an inline function or template emitted there could be the copy that the
# linker keeps for every caller, and would crash a processor without that target.
string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${NM} --defined-only --demangle ${objects}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
    # Global, unique and weak symbols; those of the sanitizers and of unwinding are not ours.
    if(line MATCHES "^[0-9a-f]+ [A-Zuvw] (.*)$")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name MATCHES "^(skel::k[A-Za-z0-9]+Kernels|__|DW\\.ref\\.__gxx_personality)")
            string(APPEND exported "\n  ${name}")
        endif()
    endif()
endforeach()
if(exported)
    message(FATAL_ERROR "wide kernels export more than their tables:${exported}")
endif()
list(LENGTH objects count)
message(STATUS "${count} wide kernel objects export only their tables")
