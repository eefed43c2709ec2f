# Runs one libFuzzer binary for a bounded time on a fresh copy of its seed
# corpus, so that the committed corpus stays as it is. Fails on a crash, a
# leak, a timeout, running out of memory or an oracle mismatch: libFuzzer then
# exits with a non-zero status and leaves the input in WORK/artifacts/.
#
#   cmake -DFUZZER=bin -DSEEDS=dir -DDICTIONARY=file -DWORK=dir -DSECONDS=n -P run_bounded.cmake
foreach(variable FUZZER SEEDS DICTIONARY WORK SECONDS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run_bounded.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${SEEDS}/*)
file(COPY ${seeds} DESTINATION ${WORK}/corpus)

execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=8192
          -dict=${DICTIONARY} -artifact_prefix=${WORK}/artifacts/ -print_final_stats=1
          ${WORK}/corpus
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(GLOB artifacts ${WORK}/artifacts/*)
  message(FATAL_ERROR "${FUZZER} failed (${status}); inputs kept: ${artifacts}")
endif()
