#pragma once
// The "Tools" entries "Sources…" and "Book Collections…" (also the toolbar's "Sources" and
// "Collections"): the editors of the reference data behind the window's filters.
namespace eklo::problems {

class UnifiedProblemsEditor;
class CollectionsEditor;
class SourcesEditor;

// The collections editor; each change refreshes the editor's list.
CollectionsEditor *edit_collections(UnifiedProblemsEditor &editor);
// The sources editor; the editor's source choices follow at its next refresh.
SourcesEditor *edit_sources(UnifiedProblemsEditor &editor);

// Registers "collections" and "sources" with the window.
void install_reference_data_actions(UnifiedProblemsEditor &editor);

} // namespace eklo::problems
