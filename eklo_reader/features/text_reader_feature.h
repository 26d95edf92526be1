#pragma once
// The text area's font: its size and family, kept in the reader configuration.
// Built with the reader window and given it; the window lives longer than the feature.
#include <QString>

namespace eklo::reader {

class ReaderWindowUI;

inline constexpr int MIN_FONT_SIZE = 8;
inline constexpr int MAX_FONT_SIZE = 24;

class TextReaderFeature {
public:
    explicit TextReaderFeature(ReaderWindowUI &window) : window(window) {}
    void change_font_size(int delta);
    void set_font_family(const QString &family);
    // The size is held to MIN_FONT_SIZE..MAX_FONT_SIZE.
    void apply_font(const QString &family, int size);
    ReaderWindowUI &window;
};

} // namespace eklo::reader
