# Compiler launcher and the instruction-set baseline shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# x86-64-v2 (SSE4.2, POPCNT) runs on every x86-64 CPU sold since about 2009;
# AVX would shut out older laptops that guitarists still gig with.
set(ZANTHO_ARCH "x86-64-v2" CACHE STRING "Value of -march for every target")
if(ZANTHO_ARCH)
    add_compile_options(-march=${ZANTHO_ARCH} -mtune=generic)
endif()

add_compile_options(-fno-math-errno)
