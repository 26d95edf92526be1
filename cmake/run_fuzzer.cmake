# Runs one libFuzzer target for a fixed time over a fresh working corpus seeded from SEEDS.
# The test command caps every target's time (EKLO_FUZZ_SECONDS) so that a full run stays short.
if(DEFINED ENV{EKLO_FUZZ_SECONDS} AND "$ENV{EKLO_FUZZ_SECONDS}" MATCHES "^[0-9]+$" AND "$ENV{EKLO_FUZZ_SECONDS}" LESS SECONDS)
  set(SECONDS $ENV{EKLO_FUZZ_SECONDS})
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(dirs ${WORK})
if(SEEDS AND EXISTS ${SEEDS})
  list(APPEND dirs ${SEEDS})
endif()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
                        -print_final_stats=1 ${dirs}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed with ${rc}")
endif()
