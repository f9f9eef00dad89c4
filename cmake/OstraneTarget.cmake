# Common compile settings for every target of the project.
#
# Floating point must match the formulas of the disc formats bit for bit, so
# contraction into fused multiply-adds is off and no fast-math flag is ever set.
function(ostrane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -ffp-contract=off)
  if(OSTRANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(OSTRANE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Every source file of one folder of src/, its sub-folders included (the field
# folder keeps one sub-folder per source unit).
function(ostrane_folder_sources out folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
