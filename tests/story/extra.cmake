# The dialogue steps' tests run the tool that checks the row rule on a disc.
if(TARGET test_story AND TARGET dialogue_rows)
  target_compile_definitions(test_story PRIVATE OSTRANE_DIALOGUE_ROWS_PROGRAM="$<TARGET_FILE:dialogue_rows>")
  add_dependencies(test_story dialogue_rows)
endif()
