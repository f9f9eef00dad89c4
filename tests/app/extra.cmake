# The end-to-end tests run the game program itself.
if(TARGET test_app AND TARGET OstranePC)
  target_compile_definitions(test_app PRIVATE OSTRANE_GAME_PROGRAM="$<TARGET_FILE:OstranePC>")
  add_dependencies(test_app OstranePC)
endif()
