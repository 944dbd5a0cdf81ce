# The public static library, liborvanel.a. Its objects are hidden-visibility
# engine code, but in an archive hidden names are still global at link time:
# a program with its own function or type of the same name would clash with
# the engine's. Where the GNU tools allow it (ELF), the engine is therefore
# linked into one relocatable object first, and every hidden name in it made
# local: only the C interface (ORVANEL_API) stays global. The object's
# section groups are resolved in that link, so no inline copy of the engine
# can be swapped for a program's one of the same name either.
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" AND CMAKE_OBJCOPY AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(orvanel_merged ${CMAKE_CURRENT_BINARY_DIR}/orvanel_merged.o)
  add_custom_command(
    OUTPUT ${orvanel_merged}
    # From the engine's archive (same objects), which the build knows how
    # to bring up to date.
    COMMAND ${CMAKE_CXX_COMPILER} -r -nostdlib -Wl,--force-group-allocation -o ${orvanel_merged}
            -Wl,--whole-archive $<TARGET_FILE:orvanel_engine> -Wl,--no-whole-archive
    COMMAND ${CMAKE_OBJCOPY} --localize-hidden ${orvanel_merged}
    DEPENDS orvanel_engine
    COMMENT "Linking the engine into one object with only the C interface global")
  add_library(orvanel STATIC ${orvanel_merged})
  set_target_properties(orvanel PROPERTIES LINKER_LANGUAGE CXX)
else()
  add_library(orvanel STATIC $<TARGET_OBJECTS:orvanel_objects>)
endif()
# A C program that links the archive needs the C++ runtime the engine uses
# (a C++ program's linker adds it already).
target_link_libraries(orvanel INTERFACE $<$<NOT:$<LINK_LANGUAGE:CXX>>:stdc++> m)
set(ORVANEL_PC_LIBS_STATIC "-lstdc++ -lm")
