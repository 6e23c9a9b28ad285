# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
if(CABINET_WERROR)
  add_compile_options(-Werror)
endif()
if(CABINET_SANITIZE)
  add_compile_options(-fsanitize=${CABINET_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${CABINET_SANITIZE})
  # GCC's flow analysis misreads the sanitizers' instrumentation (inside
  # <regex> among others) and warns of values used uninitialized that are
  # not; the plain build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
# Debian's hardening for what cabinet-pack ships (lintian checks for it):
# fortified libc calls where optimising, and a read-only, bound-now GOT.
if(NOT CABINET_SANITIZE AND NOT CABINET_FUZZ)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
