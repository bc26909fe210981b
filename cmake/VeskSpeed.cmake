# Build speed: a compile cache when one is installed, and one link at a time so that two large links do not
# fight over the memory of a small machine.
find_program(VESK_CCACHE ccache)
if(VESK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER "${VESK_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${VESK_CCACHE}")
endif()

set_property(GLOBAL APPEND PROPERTY JOB_POOLS vesk_link=2)
set(CMAKE_JOB_POOL_LINK vesk_link)

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VESK_HAVE_LLD)
if(VESK_HAVE_LLD AND NOT VESK_SANITIZE MATCHES "thread")
  add_link_options(-fuse-ld=lld)
endif()
