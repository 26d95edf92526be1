#pragma once
// Bookmarks of the open book: adding, listing and jumping to them.
// Built with the reader window and given it; the window lives longer than the feature.
namespace eklo::reader {

class ReaderWindowUI;

class BookmarksManager {
public:
    explicit BookmarksManager(ReaderWindowUI &window) : window(window) {}
    ReaderWindowUI &window;
};

} // namespace eklo::reader
