if(NOT EKLO_LOGIC_ONLY)
  # The search scope and folder of automatic linking, chosen in a panel of its window.
  eklo_library(eklo_book_dgr_auto_link_scope SOURCES dgr_auto_link_scope.cpp
               DEPS eklo_book_dgr_workflow_host eklo_book_dgr_workflows eklo_book_dgr_import Qt6::Widgets
               PRIVATE_DEPS eklo_book_dgr_workflow_context eklo_toolkit eklo_core)
  eklo_test(eklo_book_dgr_auto_link_scope_tests SOURCES tests/dgr_auto_link_scope_test.cpp
            DEPS eklo_book_dgr_auto_link_scope eklo_book_dgr_workflow_context eklo_toolkit_testing Qt6::Test
            LABELS gui MAIN gui)
endif()
# The older structured-series profiles brought up to date (window-free).
eklo_library(eklo_book_dgr_series_profiles SOURCES dgr_series_profiles.cpp
             DEPS Qt6::Core PRIVATE_DEPS eklo_book_dgr_workflows)
# The window-free steps of a workflow analysis: sources, section frames, proposal rules, status.
eklo_library(eklo_book_dgr_workflow_analysis SOURCES dgr_workflow_analysis.cpp
             DEPS eklo_book_section_structure eklo_book_dgr_import eklo_book_dgr_workflows Qt6::Core
             PRIVATE_DEPS eklo_book_dgr_sequence_import eklo_core)
eklo_test(eklo_book_dgr_workflow_analysis_tests SOURCES tests/dgr_workflow_analysis_test.cpp
          DEPS eklo_book_dgr_workflow_analysis eklo_core)
if(NOT EKLO_LOGIC_ONLY)
  # The pictures of the workflow window's previews: sources through the SGF preview renderer, PDF crops.
  eklo_library(eklo_book_dgr_workflow_previews SOURCES dgr_workflow_previews.cpp
               DEPS Qt6::Gui PRIVATE_DEPS eklo_book_editor_core eklo_problems_dgr eklo_shared_preview eklo_shared eklo_core)
endif()
if(NOT EKLO_LOGIC_ONLY)
  # The DGR / SGF workflow window.
  eklo_library(eklo_book_dgr_workflow_dialog SOURCES dgr_workflow_dialog.cpp dgr_workflow_review.cpp dgr_workflow_import.cpp dgr_workflow_checks.cpp
                       dgr_plan_preview.cpp dgr_workflow_analysis_window.cpp dgr_workflow_previews_window.cpp
               DEPS eklo_book_dgr_workflow_host eklo_book_dgr_structure_ui eklo_book_dgr_frame_options_ui
                    eklo_book_dgr_workflows eklo_book_dgr_import eklo_book_dgr_import_engine eklo_toolkit Qt6::Widgets
               PRIVATE_DEPS eklo_book_dgr_auto_link_scope eklo_book_dgr_series_profiles eklo_book_shell_core
                            eklo_book_dgr_workflow_context eklo_book_dgr_sequence_import eklo_book_dgr_mapping
                            eklo_book_dgr_workflow_plans eklo_book_dgr_game_plans eklo_book_section_structure eklo_book_dgr_plans
                            eklo_book_editor_board_sizes eklo_book_diagram_placement_store eklo_book_dgr_workflow_analysis
                            eklo_book_dgr_workflow_previews eklo_book_dgr_quick_assign eklo_book_dgr_task_blocks
                            eklo_book_diagram_links eklo_book_editor_core eklo_recognition eklo_book_db Qt6::Concurrent
                            eklo_core)
  eklo_test(eklo_book_dgr_workflow_dialog_tests SOURCES tests/dgr_workflow_dialog_test.cpp
                  ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
            DEPS eklo_book_dgr_workflow_dialog eklo_book_dgr_series_profiles eklo_book_dgr_workflow_context eklo_book_dgr_mapping eklo_book_shell_core eklo_toolkit_testing
                 eklo_problems_dgr eklo_core
                 Qt6::Test
            LABELS gui MAIN gui)
  eklo_test(eklo_book_dgr_workflow_import_tests
            SOURCES tests/dgr_workflow_import_test.cpp tests/book_sgf_import_checks.cpp
                    ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
            DEPS eklo_book_dgr_workflow_dialog eklo_book_shell_core eklo_book_editor_sgf_import eklo_book_editor_slots
                 eklo_book_db_testing eklo_book_data_testing eklo_toolkit_testing eklo_problems_dgr eklo_core Qt6::Test
            LABELS gui db MAIN gui)
  eklo_test(eklo_book_dgr_workflow_review_tests SOURCES tests/dgr_workflow_review_test.cpp
                  ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
            DEPS eklo_book_dgr_workflow_dialog eklo_book_dgr_workflow_previews eklo_book_editor_core
                 eklo_book_shell_core eklo_toolkit_testing eklo_problems_dgr eklo_core Qt6::Gui
            LABELS gui MAIN gui)
  eklo_test(eklo_book_dgr_workflow_review_db_tests
            SOURCES tests/dgr_workflow_review_db_test.cpp tests/dgr_workflow_review_checks.cpp tests/placement_shelf.cpp
                    ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
            DEPS eklo_book_dgr_workflow_dialog eklo_book_shell_core eklo_book_data eklo_book_db_testing
                 eklo_toolkit_testing eklo_problems_dgr eklo_core
            LABELS gui MAIN gui)
  eklo_test(eklo_book_dgr_workflow_review_pg_tests
            SOURCES tests/dgr_workflow_review_pg_test.cpp tests/dgr_workflow_review_checks.cpp tests/placement_shelf.cpp
                    ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
            DEPS eklo_book_dgr_workflow_dialog eklo_book_shell_core eklo_book_data eklo_book_db_testing
                 eklo_toolkit_testing eklo_problems_dgr eklo_core
            LABELS db gui MAIN gui)
  eklo_bench(eklo_book_dgr_workflow_bench
             SOURCES bench/dgr_workflow_bench.cpp ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
             DEPS eklo_book_dgr_workflow_dialog eklo_book_dgr_chapter_planner eklo_problems_dgr Qt6::Widgets)
endif()
if(NOT EKLO_LOGIC_ONLY)
  # The DGR mapping window: a folder's sources placed on the book's frames, saved as a mapping file.
  eklo_library(eklo_book_dgr_mapping_window
               SOURCES dgr_mapping_window.cpp dgr_mapping_window_view.cpp dgr_mapping_window_file.cpp dgr_mapping_window_edit.cpp
                       dgr_mapping_canvas.cpp
               DEPS eklo_book_dgr_quick_assign eklo_book_dgr_mapping eklo_book_dgr_import eklo_book_data
                    eklo_toolkit Qt6::Widgets
               PRIVATE_DEPS eklo_book_dgr_sequence_import eklo_problems_dgr eklo_recognition eklo_shared_preview
                            eklo_shared eklo_core)
  eklo_test(eklo_book_dgr_mapping_window_tests
            SOURCES tests/dgr_mapping_window_test.cpp ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
            DEPS eklo_book_dgr_mapping_window eklo_book_dgr_mapping eklo_problems_dgr eklo_recognition eklo_toolkit_testing
                 Qt6::Test
            LABELS gui MAIN gui)
  eklo_bench(eklo_book_dgr_mapping_window_bench
             SOURCES bench/dgr_mapping_window_bench.cpp ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
             DEPS eklo_book_dgr_mapping_window eklo_problems_dgr)
endif()
# Game positions found again in DGR files at book size.
eklo_bench(eklo_book_dgr_game_candidates_bench
           SOURCES bench/dgr_game_candidates_bench.cpp ${PROJECT_SOURCE_DIR}/eklo_problems/ingest/dgr/tests/dgr_bytes.cpp
           DEPS eklo_book_dgr_game_plans eklo_problems_dgr eklo_shared)
