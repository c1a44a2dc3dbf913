# Compiles page_script.js into the program: at build time the script text,
# with the platform's domain written in, becomes a generated .cpp file.
if(NOT VORLU_PLATFORM_DOMAIN MATCHES "^[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "VORLU_PLATFORM_DOMAIN must hold only letters, digits, '.' and '-'")
endif()
set(PAGE_SCRIPT_JS ${CMAKE_CURRENT_LIST_DIR}/page_script.js)
set(PAGE_SCRIPT_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/page_script_resource.cpp)
add_custom_command(
  OUTPUT ${PAGE_SCRIPT_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PAGE_SCRIPT_JS} -DOUTPUT=${PAGE_SCRIPT_CPP}
          -DPLATFORM_DOMAIN=${VORLU_PLATFORM_DOMAIN} -P ${CMAKE_CURRENT_LIST_DIR}/embed_page_script.cmake
  DEPENDS ${PAGE_SCRIPT_JS} ${CMAKE_CURRENT_LIST_DIR}/embed_page_script.cmake
  COMMENT "Embedding the page script"
  VERBATIM)
list(APPEND SHELL_SOURCES ${PAGE_SCRIPT_CPP})
