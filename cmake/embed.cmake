# quarvel_embed(<target> <symbol> <file>): compiles <file> into <target> as a
# byte array `const unsigned char <symbol>[]` with `<symbol>_size`, declared in
# the generated header embedded/<symbol>.h.
set(QUARVEL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
function(quarvel_embed target symbol file)
  set(out_dir ${CMAKE_BINARY_DIR}/embedded)
  set(out_cpp ${out_dir}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out_cpp} ${out_dir}/embedded/${symbol}.h
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DSYMBOL=${symbol} -DOUT_DIR=${out_dir}
            -P ${QUARVEL_EMBED_SCRIPT}
    DEPENDS ${file} ${QUARVEL_EMBED_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out_cpp})
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
