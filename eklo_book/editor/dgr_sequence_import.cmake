# Source files mapped onto the book's frames by page and slot, file order, ordinal or printed
# caption (window-free; PDF captions read through the recognition package's pages).
eklo_library(eklo_book_dgr_sequence_import SOURCES dgr_sequence_import.cpp
             DEPS eklo_book_dgr_import eklo_book_dgr_workflows Qt6::Core PRIVATE_DEPS eklo_core)
eklo_test(eklo_book_dgr_sequence_import_tests SOURCES tests/dgr_sequence_import_test.cpp
          DEPS eklo_book_dgr_sequence_import eklo_core)
eklo_bench(eklo_book_dgr_sequence_import_bench SOURCES bench/dgr_sequence_import_bench.cpp
           DEPS eklo_book_dgr_sequence_import)

# The import engine of the chapter-position plans (both back ends).
eklo_library(eklo_book_dgr_import_engine SOURCES dgr_import_engine.cpp
             DEPS eklo_book_dgr_import eklo_book_db Qt6::Core
             PRIVATE_DEPS eklo_book_editor_sgf_import eklo_book_editor_slots eklo_book_diagram_placement_store
                          eklo_book_dgr_record_validation eklo_book_dgr_plans eklo_core)
eklo_test(eklo_book_dgr_import_engine_tests
          SOURCES tests/dgr_import_engine_test.cpp tests/dgr_import_engine_checks.cpp tests/book_sgf_import_checks.cpp
                  ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
          DEPS eklo_book_dgr_import_engine eklo_book_dgr_plans eklo_book_dgr_game_plans eklo_book_editor_sgf_import
               eklo_book_editor_slots eklo_problems_dgr eklo_shared eklo_book_db_testing eklo_book_data_testing LABELS db)

# Positions of the book's games found again in DGR diagrams, and mentions of numbered games.
eklo_library(eklo_book_dgr_game_plans SOURCES dgr_game_plans.cpp
             DEPS eklo_book_dgr_import eklo_book_db eklo_problems_dgr eklo_shared Qt6::Core
             PRIVATE_DEPS eklo_book_dgr_plans eklo_book_dgr_record_validation eklo_book_dgr_workflows
                          eklo_book_editor_slots eklo_core)
eklo_test(eklo_book_dgr_game_plans_tests
          SOURCES tests/dgr_game_plans_test.cpp tests/book_sgf_import_checks.cpp
                  ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
          DEPS eklo_book_dgr_game_plans eklo_book_dgr_plans eklo_book_dgr_sources eklo_book_editor_sgf_import
               eklo_book_editor_slots eklo_problems_dgr eklo_book_db_testing eklo_book_data_testing)

# Reviewed and repaired assignments kept with their source folder (window-free).
eklo_library(eklo_book_dgr_workflow_context SOURCES dgr_workflow_context.cpp
             DEPS eklo_book_dgr_import eklo_book_dgr_workflows Qt6::Core
             PRIVATE_DEPS eklo_book_dgr_sequence_import eklo_book_dgr_sources eklo_core)
eklo_test(eklo_book_dgr_workflow_context_tests SOURCES tests/dgr_workflow_context_test.cpp
          DEPS eklo_book_dgr_workflow_context eklo_core)

# The structured chapter planner (window-free; the window gives frames and its PDF).
eklo_library(eklo_book_dgr_chapter_planner SOURCES dgr_chapter_planner.cpp
             DEPS eklo_book_dgr_import Qt6::Core
             PRIVATE_DEPS eklo_book_dgr_sequence_import eklo_book_dgr_frame_options eklo_book_dgr_plans
                          eklo_book_dgr_workflows eklo_book_dgr_sources
                          eklo_problems_dgr eklo_core)
eklo_test(eklo_book_dgr_chapter_planner_tests
          SOURCES tests/dgr_chapter_planner_test.cpp ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
          DEPS eklo_book_dgr_chapter_planner eklo_problems_dgr eklo_core)

# Task blocks followed by answer blocks: frames related by their captions, proposals, the plan.
eklo_library(eklo_book_dgr_task_blocks SOURCES dgr_task_blocks.cpp
             DEPS eklo_book_dgr_import eklo_book_dgr_workflows Qt6::Core
             PRIVATE_DEPS eklo_book_dgr_plans eklo_book_page_cycle_scheme eklo_book_structured_task_links
                          eklo_book_diagram_profiles eklo_book_wud_text eklo_core)
eklo_test(eklo_book_dgr_task_blocks_tests SOURCES tests/dgr_task_blocks_test.cpp
          ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
          DEPS eklo_book_dgr_task_blocks eklo_book_structured_task_links eklo_book_dgr_plans eklo_problems_dgr eklo_core)

# The plan of a workflow's analysed range by the planner of its kind (window-free).
eklo_library(eklo_book_dgr_workflow_plans SOURCES dgr_workflow_plans.cpp
             DEPS eklo_book_dgr_game_plans eklo_book_dgr_structure_rules eklo_book_dgr_import eklo_book_dgr_workflows
                  Qt6::Core
             PRIVATE_DEPS eklo_book_section_structure eklo_book_dgr_chapter_planner eklo_book_dgr_plans
                          eklo_book_dgr_structure_plan eklo_book_dgr_task_blocks eklo_core)
eklo_test(eklo_book_dgr_workflow_plans_tests SOURCES tests/dgr_workflow_plans_test.cpp
          DEPS eklo_book_dgr_workflow_plans eklo_book_section_structure eklo_core)
eklo_bench(eklo_book_dgr_import_engine_bench
           SOURCES bench/dgr_import_engine_bench.cpp ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
           DEPS eklo_book_dgr_import_engine eklo_book_dgr_plans eklo_book_dgr_import eklo_book_editor_slots eklo_book_data
                eklo_book_db_testing eklo_book_data_testing eklo_problems_dgr)
