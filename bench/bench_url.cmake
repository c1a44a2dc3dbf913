target_link_libraries(${name} PRIVATE fw_url PkgConfig::GLIB nlohmann_json::nlohmann_json)
target_compile_definitions(${name} PRIVATE VORLU_URL_BENCH_DATA="${PROJECT_SOURCE_DIR}/tests/urltestdata/data/urltestdata.json")
