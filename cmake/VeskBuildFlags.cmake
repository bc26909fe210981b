# Warning and sanitizer flags for the project's own targets. They travel on an INTERFACE target that is
# linked PRIVATE (and only through BUILD_INTERFACE), so none of them reaches a host that links the engine.
add_library(vesk_build_flags INTERFACE)

target_compile_options(vesk_build_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
if(VESK_WERROR)
  target_compile_options(vesk_build_flags INTERFACE -Werror)
endif()

if(VESK_SANITIZE)
  set(_vesk_san_flags -fsanitize=${VESK_SANITIZE} -fno-omit-frame-pointer)
  if(VESK_SANITIZE MATCHES "undefined")
    list(APPEND _vesk_san_flags -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(vesk_build_flags INTERFACE ${_vesk_san_flags})
  target_link_options(vesk_build_flags INTERFACE -fsanitize=${VESK_SANITIZE})
endif()

# Fuzz builds instrument every project target for coverage, so that libFuzzer explores the engine's own code
# and not only the targets; the fuzz executables themselves add -fsanitize=fuzzer, which links libFuzzer.
if(VESK_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VESK_BUILD_FUZZERS needs clang (the fuzz preset uses clang++-14)")
  endif()
  target_compile_options(vesk_build_flags INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(vesk_build_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Adds the project's flags to a target and the unity batching when it is asked for.
function(vesk_target_defaults target)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:vesk_build_flags>)
  if(VESK_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()
