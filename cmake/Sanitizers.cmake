# ZANTHO_SANITIZE=address,undefined or thread builds only the tests labelled for it.

set(ZANTHO_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread)")
option(ZANTHO_ENGINE_ONLY "Configure only the engine, its tools and its tests" OFF)

if(ZANTHO_SANITIZE)
    add_compile_options(-fsanitize=${ZANTHO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${ZANTHO_SANITIZE})
    if(ZANTHO_SANITIZE MATCHES "thread")
        set(ZANTHO_SANITIZER_LABEL tsan)
    else()
        set(ZANTHO_SANITIZER_LABEL asan)
    endif()
endif()
