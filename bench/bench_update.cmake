# The update benchmark drives the real program through the test page driver;
# it exists in test builds only.
if(BUILD_TESTING)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/commands_e2e/page_driver.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/commands_e2e/shell_process.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/commands_e2e)
  target_link_libraries(${name} PRIVATE vorlu_shell vorlu_test_support)
else()
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  target_link_libraries(${name} PRIVATE vorlu_shell)
endif()
