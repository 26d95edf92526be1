# Frame structure levels D0 to D3 (window-free, no database).
eklo_library(eklo_book_diagram_placements SOURCES diagram_placements.cpp
             DEPS eklo_book_dgr_import Qt6::Core PRIVATE_DEPS eklo_book_styles eklo_book_text eklo_core)
eklo_test(eklo_book_diagram_placements_tests SOURCES tests/diagram_placements_test.cpp
          DEPS eklo_book_diagram_placements eklo_core)

# The placement store over the books database (SQLite and PostgreSQL).
eklo_library(eklo_book_diagram_placement_store SOURCES diagram_placement_store.cpp
             DEPS eklo_book_diagram_placements eklo_book_translator eklo_book_db Qt6::Core PRIVATE_DEPS eklo_core)
# The store checks, and the analysis and planning that read the same shelf and change nothing.
set(EKLO_PLACEMENT_CHECKS tests/placement_shelf.cpp tests/planning_checks.cpp
    ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp)
set(EKLO_PLACEMENT_CHECK_DEPS eklo_book_diagram_placement_store eklo_book_section_structure eklo_book_dgr_structure_plan
    eklo_book_dgr_structure_rules eklo_problems_dgr eklo_book_data eklo_book_db_testing)
eklo_test(eklo_book_diagram_placement_store_tests SOURCES tests/diagram_placement_store_test.cpp ${EKLO_PLACEMENT_CHECKS}
          DEPS ${EKLO_PLACEMENT_CHECK_DEPS})
eklo_test(eklo_book_diagram_placement_store_pg_tests
          SOURCES tests/diagram_placement_store_pg_test.cpp ${EKLO_PLACEMENT_CHECKS}
          DEPS ${EKLO_PLACEMENT_CHECK_DEPS} LABELS db)
eklo_bench(eklo_book_diagram_placements_bench SOURCES bench/diagram_placements_bench.cpp
           DEPS eklo_book_diagram_placement_store eklo_book_data eklo_book_db_testing)

# The section structure of a book's page texts: owners of frames, section selection, signatures.
eklo_library(eklo_book_section_structure SOURCES book_section_structure.cpp
             DEPS eklo_book_diagram_placements eklo_book_dgr_import Qt6::Core
             PRIVATE_DEPS eklo_book_diagram_placement_store eklo_book_styles eklo_book_text eklo_core)
eklo_test(eklo_book_section_structure_tests SOURCES tests/book_section_structure_test.cpp
          DEPS eklo_book_section_structure eklo_core)

# The page-cycle scheme's presets and validation, and frames profiled by their page's captions;
# its walk over frames is not built yet.
eklo_library(eklo_book_page_cycle_scheme SOURCES page_cycle_scheme.cpp
             DEPS eklo_book_dgr_import Qt6::Core PRIVATE_DEPS eklo_book_dgr_workflows eklo_core)

# Task and answer relations of frames: those saved for the book and those given by captions.
eklo_library(eklo_book_structured_task_links SOURCES structured_task_links.cpp DEPS eklo_book_dgr_import Qt6::Core)

# Section rules of the book-structure workflow and their analysis (window-free, reads folders).
eklo_library(eklo_book_dgr_structure_rules SOURCES dgr_structure_rules.cpp
             DEPS eklo_book_section_structure eklo_book_dgr_import Qt6::Core
             PRIVATE_DEPS eklo_book_dgr_workflows eklo_book_page_cycle_scheme eklo_book_text eklo_core)
eklo_test(eklo_book_dgr_structure_rules_tests SOURCES tests/dgr_structure_rules_test.cpp
          DEPS eklo_book_dgr_structure_rules eklo_book_page_cycle_scheme eklo_core)

# The rule-based import plan of the book-structure workflow (window-free, reads the source files).
eklo_library(eklo_book_dgr_structure_plan SOURCES dgr_structure_rules_plan.cpp
             DEPS eklo_book_dgr_structure_rules eklo_book_dgr_import Qt6::Core
             PRIVATE_DEPS eklo_book_dgr_plans eklo_book_dgr_frame_options eklo_book_dgr_workflows
                          eklo_book_diagram_placements eklo_problems_dgr eklo_core)
eklo_test(eklo_book_dgr_structure_plan_tests
          SOURCES tests/dgr_structure_rules_plan_test.cpp ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
          DEPS eklo_book_dgr_structure_plan eklo_problems_dgr eklo_core)

# Numbered stones read as moves or labels without changing the printed board; SGF display-frame nodes.
eklo_library(eklo_book_structured_diagram_import SOURCES structured_diagram_import.cpp
             DEPS eklo_problems_dgr Qt6::Core PRIVATE_DEPS eklo_book_dgr_plans eklo_go eklo_shared eklo_core)
eklo_test(eklo_book_structured_diagram_import_tests
          SOURCES tests/structured_diagram_import_test.cpp ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
          DEPS eklo_book_structured_diagram_import eklo_problems_dgr eklo_core)

# The section-rule window's decisions without a window: list columns, forms, proposals, paths.
eklo_library(eklo_book_dgr_structure_rule_form SOURCES dgr_structure_rule_form.cpp
             DEPS eklo_book_dgr_structure_rules eklo_book_section_structure eklo_book_dgr_import Qt6::Core
             PRIVATE_DEPS eklo_book_dgr_workflows eklo_book_page_cycle_scheme eklo_core)
eklo_test(eklo_book_dgr_structure_rule_form_tests SOURCES tests/dgr_structure_rule_form_test.cpp
          DEPS eklo_book_dgr_structure_rule_form eklo_book_page_cycle_scheme eklo_core)
if(NOT EKLO_LOGIC_ONLY)
  # The section-rule commands of the DGR workflow window over its host interface.
  eklo_library(eklo_book_dgr_structure_ui SOURCES dgr_structure_ui.cpp
               DEPS eklo_book_dgr_workflow_host eklo_book_dgr_structure_rule_form eklo_book_dgr_structure_rules eklo_book_dgr_workflows
                    eklo_book_diagram_placement_store eklo_book_section_structure eklo_toolkit Qt6::Widgets
               PRIVATE_DEPS eklo_core)
  eklo_test(eklo_book_dgr_structure_ui_tests SOURCES tests/dgr_structure_ui_test.cpp
            DEPS eklo_book_dgr_structure_ui eklo_toolkit_testing Qt6::Test LABELS gui MAIN gui)
endif()
eklo_bench(eklo_book_dgr_structure_rules_bench
           SOURCES bench/dgr_structure_rules_bench.cpp ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
           DEPS eklo_book_dgr_structure_plan eklo_book_dgr_structure_rules eklo_problems_dgr)
eklo_fuzzer(eklo_book_section_text_fuzz SOURCES fuzz/section_text_fuzz.cpp
            DEPS eklo_book_section_structure eklo_book_diagram_placements
            CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/section_text_seeds SECONDS 20)
