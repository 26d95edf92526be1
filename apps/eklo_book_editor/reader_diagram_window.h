#pragma once
// Plugs the reader's diagram window into the book editor: a clicked diagram box opens (or reuses)
// a LightweightDiagramViewerWindow that reads the diagram and its display settings through the
// editor's main window; and a photo token of the book text window opens the reader's photo window.
namespace eklo::book {

void install_reader_diagram_window();

} // namespace eklo::book
