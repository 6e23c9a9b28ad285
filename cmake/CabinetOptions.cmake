# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
if(CABINET_WERROR)
  add_compile_options(-Werror)
endif()
if(CABINET_SANITIZE)
  add_compile_options(-fsanitize=${CABINET_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${CABINET_SANITIZE})
endif()
