# tarnwick_gzip(<target> <file>): builds <file>.gz beside <file> as Debian
# wants it (gzip -9n: best compression, no name or time stamp inside), as
# part of the default build.
include_guard(GLOBAL)
function(tarnwick_gzip target file)
  get_filename_component(name ${file} NAME)
  get_filename_component(dir ${file} DIRECTORY)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND gzip -9nkf ${name}
    WORKING_DIRECTORY ${dir}
    DEPENDS ${file}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()
