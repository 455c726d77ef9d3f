# The window tests drive the window through QtTest's key and shortcut events.
if(KNL_BUILD_APP)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  foreach(src ${KNL_APP_TESTS})
    get_filename_component(name ${src} NAME_WE)
    target_link_libraries(${name} PRIVATE Qt6::Test)
  endforeach()
endif()
