# mtx_e2e_tests(PREFIX SCRIPT PROGRAM [ARGS ...] [ENVIRONMENT ...] [TIMEOUT seconds]): a test
# PREFIX.NAME for each scenario that the end-to-end script names (SCRIPT --list), running
# SCRIPT PROGRAM ARGS... NAME in that environment. The scenarios of one script share a lock,
# so that they run one after another as in one run of the script; a scenario that cannot run
# here (an emulator not installed) ends with status 77, skipped.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(mtx_e2e_tests prefix script program)
  cmake_parse_arguments(PARSE_ARGV 3 e2e "" "TIMEOUT" "ARGS;ENVIRONMENT")
  if(NOT e2e_TIMEOUT)
    set(e2e_TIMEOUT 600)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} --list OUTPUT_VARIABLE listed
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${script} --list failed")
  endif()
  string(REPLACE "\n" ";" names "${listed}")
  foreach(name ${names})
    add_test(NAME ${prefix}.${name}
             COMMAND ${Python3_EXECUTABLE} ${script} ${program} ${e2e_ARGS} ${name})
    set_tests_properties(${prefix}.${name} PROPERTIES TIMEOUT ${e2e_TIMEOUT} RESOURCE_LOCK ${prefix}
                         SKIP_RETURN_CODE 77)
    if(e2e_ENVIRONMENT)
      set_tests_properties(${prefix}.${name} PROPERTIES ENVIRONMENT "${e2e_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()
