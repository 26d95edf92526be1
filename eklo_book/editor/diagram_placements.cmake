# Frame structure levels D0 to D3 (window-free, no database).
eklo_library(eklo_book_diagram_placements SOURCES diagram_placements.cpp
             DEPS eklo_book_dgr_import Qt6::Core PRIVATE_DEPS eklo_book_styles eklo_book_text eklo_core)
eklo_test(eklo_book_diagram_placements_tests SOURCES tests/diagram_placements_test.cpp
          DEPS eklo_book_diagram_placements eklo_core)
