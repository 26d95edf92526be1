# The translator's window-free core: protected tokens, spans, validation, drafts, contents jobs and
# the translation repository over the bookshelf database.
eklo_library(eklo_book_translator
             SOURCES json_record.cpp translator_core.cpp translator_drafts.cpp translation_memory.cpp translator_toc.cpp
                     translator_repository.cpp translator_terms.cpp
                     translator_language.cpp translator_style.cpp translation_corrections.cpp translator_secrets.cpp
                     translator_models.cpp translator_response.cpp translator_auto.cpp translator_providers.cpp
                     text_replace_rules.cpp translator_terminology.cpp translator_text_tokens.cpp translator_accept.cpp
             DEPS eklo_book_db eklo_book_thesaurus_store eklo_http Qt6::Core Qt6::Sql PRIVATE_DEPS OpenSSL::Crypto eklo_book_text eklo_book_editor_core eklo_book_data eklo_book_styles eklo_core)
eklo_test(eklo_book_translator_tests
          SOURCES tests/translator_core_test.cpp tests/translator_drafts_test.cpp tests/translator_repository_test.cpp
                  tests/translator_shelf.cpp tests/translator_terms_test.cpp tests/translator_auto_test.cpp
                  tests/translator_terminology_test.cpp
                  tests/translation_memory_test.cpp tests/translator_language_test.cpp
                  tests/translation_corrections_test.cpp tests/translator_secrets_test.cpp
          DEPS eklo_book_translator eklo_book_data eklo_book_db_testing)
eklo_test(eklo_book_translator_pg_tests SOURCES tests/translator_repository_pg_test.cpp tests/translator_shelf.cpp
          DEPS eklo_book_translator eklo_book_data eklo_book_db_testing LABELS db)

if(NOT EKLO_LOGIC_ONLY)
  # The translator's widgets over the window toolkit.
  eklo_library(eklo_book_translator_ui SOURCES translator_model_selectors.h translator_model_selectors.cpp
                                               translator_text.h translator_text.cpp translator_review.h translator_review.cpp
                                               translator_layout.h translator_layout.cpp translator_dialog.h translator_dialog.cpp
                                               translator_dialog_accept.cpp translator_dialog_keys.cpp translator_run_window.cpp
               DEPS eklo_book_translator eklo_book_translator_runs eklo_toolkit Qt6::Widgets
               PRIVATE_DEPS eklo_book_style_tags eklo_book_styles eklo_book_text eklo_page_markup eklo_page_markup_widgets)
  eklo_test(eklo_book_translator_ui_tests SOURCES tests/translator_model_selectors_test.cpp tests/translator_text_test.cpp
            DEPS eklo_book_translator_ui eklo_book_styles Qt6::Test LABELS gui MAIN gui)
  eklo_test(eklo_book_translator_dialog_tests SOURCES tests/translator_dialog_test.cpp tests/translator_accept_test.cpp
                                                  tests/translator_run_window_test.cpp tests/translator_run_checks.cpp
                                                  tests/translator_shelf.cpp
            DEPS eklo_book_translator_ui eklo_book_data eklo_book_db_testing eklo_toolkit_testing eklo_testing_http
                 Qt6::Test
            LABELS gui MAIN gui)
  eklo_bench(eklo_book_translator_dialog_bench SOURCES bench/translator_dialog_bench.cpp tests/translator_shelf.cpp
             DEPS eklo_book_translator_ui eklo_book_data eklo_book_db_testing)
  eklo_bench(eklo_book_translator_text_bench SOURCES bench/translator_text_bench.cpp DEPS eklo_book_translator_ui)
endif()
# The command-line agents (the Codex one finds and checks its client through the recognition package).
eklo_library(eklo_book_translator_cli SOURCES translator_cli_child.cpp translator_claude_cli.cpp translator_codex_cli.cpp
             DEPS eklo_book_translator eklo_concurrency PRIVATE_DEPS eklo_recognition eklo_core)
eklo_test(eklo_book_translator_cli_tests SOURCES tests/translator_cli_agents_test.cpp
          DEPS eklo_book_translator_cli eklo_recognition)
# Translation runs over a run host, with the provider clients built from the host's settings.
eklo_library(eklo_book_translator_runs SOURCES translator_run.cpp
             DEPS eklo_book_translator eklo_book_translator_cli PRIVATE_DEPS eklo_book_thesaurus_store eklo_core)
eklo_test(eklo_book_translator_run_tests SOURCES tests/translator_run_test.cpp tests/translator_run_checks.cpp
                                                 tests/translator_shelf.cpp
          DEPS eklo_book_translator_runs eklo_book_data eklo_book_db_testing eklo_testing_http)
eklo_test(eklo_book_translator_run_pg_tests SOURCES tests/translator_run_pg_test.cpp tests/translator_run_checks.cpp
                                                    tests/translator_shelf.cpp
          DEPS eklo_book_translator_runs eklo_book_data eklo_book_db_testing eklo_testing_http LABELS db)
eklo_test(eklo_book_translator_provider_tests SOURCES tests/translator_providers_test.cpp
          DEPS eklo_book_translator eklo_testing_http)
eklo_fuzzer(eklo_book_translator_text_fuzz SOURCES fuzz/translator_text_fuzz.cpp DEPS eklo_book_translator eklo_book_thesaurus_store
            CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/translator_seeds SECONDS 20)
eklo_bench(eklo_book_translator_run_bench SOURCES bench/translator_run_bench.cpp tests/translator_shelf.cpp
           DEPS eklo_book_translator_runs eklo_book_data eklo_book_db_testing eklo_testing_http)
eklo_bench(eklo_book_translator_bench SOURCES bench/translator_bench.cpp tests/translator_shelf.cpp
           DEPS eklo_book_translator eklo_book_data eklo_book_db_testing)
