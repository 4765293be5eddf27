# The program's own font collections in the folder "fonts" beside the
# executable, made by scripts/make-fonts from the @fontsource npm packages.
# The fetched packages stay in the build tree, so a rebuild fetches nothing;
# collections already made are left as they are.
find_program(CQ_FONTS_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT CQ_FONTS_PYTHON)
  find_program(CQ_FONTS_PYTHON python3 REQUIRED)
endif()
function(cq_own_fonts target)
  add_custom_target(${target}_fonts ALL
    COMMAND ${CQ_FONTS_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/make-fonts
            $<TARGET_FILE_DIR:${target}>/fonts ${CMAKE_BINARY_DIR}/font-packages
    COMMENT "The program's own font collections"
    VERBATIM)
  add_dependencies(${target} ${target}_fonts)
endfunction()
