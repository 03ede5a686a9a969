include_guard(GLOBAL)
# Warnings on everywhere; sanitizers when TALVO_SANITIZE is on (the test build).
option(TALVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TALVO_WERROR "Treat warnings as errors" OFF)

add_compile_options(-Wall -Wextra)
if(TALVO_WERROR)
  add_compile_options(-Werror)
endif()
if(TALVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
