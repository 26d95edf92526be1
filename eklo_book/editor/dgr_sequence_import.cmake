# Source files mapped onto the book's frames by page and slot, file order, ordinal or printed
# caption (window-free; PDF captions read through the recognition package's pages).
eklo_library(eklo_book_dgr_sequence_import SOURCES dgr_sequence_import.cpp
             DEPS eklo_book_dgr_import eklo_book_dgr_workflows Qt6::Core PRIVATE_DEPS eklo_core)
eklo_test(eklo_book_dgr_sequence_import_tests SOURCES tests/dgr_sequence_import_test.cpp
          DEPS eklo_book_dgr_sequence_import eklo_core)
eklo_bench(eklo_book_dgr_sequence_import_bench SOURCES bench/dgr_sequence_import_bench.cpp
           DEPS eklo_book_dgr_sequence_import)
