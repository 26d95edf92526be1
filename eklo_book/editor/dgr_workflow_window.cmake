if(NOT EKLO_LOGIC_ONLY)
  # The search scope and folder of automatic linking, chosen in a panel of its window.
  eklo_library(eklo_book_dgr_auto_link_scope SOURCES dgr_auto_link_scope.cpp
               DEPS eklo_book_dgr_workflow_host eklo_book_dgr_workflows eklo_book_dgr_import Qt6::Widgets
               PRIVATE_DEPS eklo_book_dgr_workflow_context eklo_toolkit eklo_core)
  eklo_test(eklo_book_dgr_auto_link_scope_tests SOURCES tests/dgr_auto_link_scope_test.cpp
            DEPS eklo_book_dgr_auto_link_scope eklo_book_dgr_workflow_context eklo_toolkit_testing Qt6::Test
            LABELS gui MAIN gui)
endif()
