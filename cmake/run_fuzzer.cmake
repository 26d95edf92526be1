# Runs one libFuzzer target for a fixed number of inputs over a fresh working corpus seeded from
# SEEDS. The run is the same on every machine and under any load: a fixed seed, Qt's hashing
# unseeded, address randomisation off, no memory-watching thread (its allocations, made at times
# of its own, move the heap's addresses; a single allocation is still capped) and no comparison
# traces for the mutator (they hold pointers). A target whose own code runs the same on the same
# input then tries the same inputs everywhere. EKLO_FUZZ_RUNS=N caps every target's inputs for a quicker local run; a longer hunt
# for new faults runs the target itself with a seed of its own.
if(DEFINED ENV{EKLO_FUZZ_RUNS} AND "$ENV{EKLO_FUZZ_RUNS}" MATCHES "^[0-9]+$" AND "$ENV{EKLO_FUZZ_RUNS}" LESS RUNS)
  set(RUNS $ENV{EKLO_FUZZ_RUNS})
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(dirs ${WORK})
if(SEEDS AND EXISTS ${SEEDS})
  list(APPEND dirs ${SEEDS})
endif()
set(fixed_layout "")
execute_process(COMMAND setarch ${ARCH} -R true RESULT_VARIABLE no_aslr OUTPUT_QUIET ERROR_QUIET)
if(no_aslr EQUAL 0)
  set(fixed_layout setarch ${ARCH} -R)
else()
  message(WARNING "setarch -R is not allowed here: the fuzz run may differ from run to run")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_HASH_SEED=0 ${fixed_layout}
                        ${FUZZER} -seed=1 -runs=${RUNS} -use_cmp=0 -timeout=10 -rss_limit_mb=0
                        -malloc_limit_mb=2048 -print_final_stats=1 ${dirs}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed with ${rc}")
endif()
