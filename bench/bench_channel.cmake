target_link_libraries(bench_channel PRIVATE fw)
