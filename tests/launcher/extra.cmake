# The dialog's tests: a Qt Test program of their own, run without a screen.
if(TARGET ostrane_launcher_dialog AND TARGET launcher)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(test_launcher_dialog ${CMAKE_CURRENT_LIST_DIR}/qt/launcher_dialog_test.cpp)
  set_target_properties(test_launcher_dialog PROPERTIES AUTOMOC ON)
  target_link_libraries(test_launcher_dialog PRIVATE ostrane_launcher_dialog ostrane_test_support Qt6::Test)
  target_compile_definitions(test_launcher_dialog PRIVATE LAUNCHER_PROGRAM="$<TARGET_FILE:launcher>")
  add_dependencies(test_launcher_dialog launcher)
  ostrane_target_defaults(test_launcher_dialog)
  add_test(NAME LauncherDialog COMMAND test_launcher_dialog)
  set_tests_properties(LauncherDialog PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_VIDEODRIVER=dummy"
                                                 TIMEOUT 300)
endif()
