#pragma once
// Page navigation of the reader window; the window's own operations do the work.
// Built with the reader window and given it; the window lives longer than the feature.
namespace eklo::reader {

class ReaderWindowUI;

class NavigationManager {
public:
    explicit NavigationManager(ReaderWindowUI &window) : window(window) {}
    ReaderWindowUI &window;
};

} // namespace eklo::reader
