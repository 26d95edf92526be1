#pragma once
// Reading the page text aloud and other text services of the window.
// Built with the reader window and given it; the window lives longer than the feature.
namespace eklo::reader {

class ReaderWindowUI;

class TextReaderFeature {
public:
    explicit TextReaderFeature(ReaderWindowUI &window) : window(window) {}
    ReaderWindowUI &window;
};

} // namespace eklo::reader
