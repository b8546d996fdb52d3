# The language files and the tag table, copied into "languages/" beside an
# executable so that a build runs, and its tests load, the files of the
# source tree rather than the embedded copies.
#
#   include(${PROJECT_SOURCE_DIR}/src/i18n/Languages.cmake)
#   quorvel_copy_languages(<executable target>)
set(QUORVEL_LANGUAGE_FILES
    ${PROJECT_SOURCE_DIR}/resources/languages/english.lng
    ${PROJECT_SOURCE_DIR}/resources/languages/german.lng
    ${PROJECT_SOURCE_DIR}/resources/languages/tags.ini)

function(quorvel_copy_languages target)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir ${target} BINARY_DIR)
  endif()
  string(MAKE_C_IDENTIFIER "${dir}" id)
  string(MD5 id "${id}")
  set(copy_target quorvel_languages_${id})
  if(NOT TARGET ${copy_target})
    set(outputs)
    foreach(file ${QUORVEL_LANGUAGE_FILES})
      get_filename_component(name ${file} NAME)
      add_custom_command(OUTPUT ${dir}/languages/${name}
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/languages
                         COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${dir}/languages/${name}
                         DEPENDS ${file}
                         COMMENT "Copying ${name} beside ${target}")
      list(APPEND outputs ${dir}/languages/${name})
    endforeach()
    add_custom_target(${copy_target} DEPENDS ${outputs})
  endif()
  add_dependencies(${target} ${copy_target})
endfunction()
