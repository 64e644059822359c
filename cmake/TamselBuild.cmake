# Build conventions shared by every target of the project.

if(TAMSEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Calls between functions of one shared library bind inside it: no interposition through the
# PLT, so the compiler may inline them and the linker calls them directly. (Hosts cannot replace
# a library function by defining one of the same name, which nothing here relies on.)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-fno-semantic-interposition)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:-Bsymbolic-functions>)
endif()

# Warnings for our own targets (not for third-party code).
function(tamsel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Werror=switch
    -Wno-missing-field-initializers)
  if(TAMSEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Headers of a subsystem that hosts see: installed under include/tamsel/<folder>/.
function(tamsel_public_headers folder)
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tamsel/${folder} COMPONENT libtamsel-dev)
endfunction()
