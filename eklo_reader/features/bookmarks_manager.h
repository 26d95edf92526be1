#pragma once
// Bookmarks of the open book, kept in the reading session.
// Built with the reader window and given it; the window lives longer than the feature.
namespace eklo::reader {

class ReaderWindowUI;

class BookmarksManager {
public:
    explicit BookmarksManager(ReaderWindowUI &window) : window(window) {}
    // Asks a title for the current page and adds the bookmark.
    void add_bookmark_dialog();
    void show_manager();
    ReaderWindowUI &window;
};

} // namespace eklo::reader
