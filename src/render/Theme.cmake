# The built-in theme file, copied to "themes/ridiv/theme.ini" beside an
# executable so that a build runs with an editable theme next to it (the
# same text is embedded as the resource "theme_ini").
#
#   include(${PROJECT_SOURCE_DIR}/src/render/Theme.cmake)
#   quorvel_copy_theme(<executable target>)
set(QUORVEL_THEME_FILE ${PROJECT_SOURCE_DIR}/resources/themes/ridiv/theme.ini)

function(quorvel_copy_theme target)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir ${target} BINARY_DIR)
  endif()
  string(MD5 id "${dir}")
  set(copy_target quorvel_theme_${id})
  if(NOT TARGET ${copy_target})
    add_custom_command(OUTPUT ${dir}/themes/ridiv/theme.ini
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/themes/ridiv
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUORVEL_THEME_FILE}
                               ${dir}/themes/ridiv/theme.ini
                       DEPENDS ${QUORVEL_THEME_FILE}
                       COMMENT "Copying the theme beside ${target}")
    add_custom_target(${copy_target} DEPENDS ${dir}/themes/ridiv/theme.ini)
  endif()
  add_dependencies(${target} ${copy_target})
endfunction()
