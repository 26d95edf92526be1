#pragma once
// Finding text in the page and in the book.
// Built with the reader window and given it; the window lives longer than the feature.
namespace eklo::reader {

class ReaderWindowUI;

class SearchManager {
public:
    explicit SearchManager(ReaderWindowUI &window) : window(window) {}
    void show_dialog();
    void show_book_search();
    ReaderWindowUI &window;
};

} // namespace eklo::reader
