#pragma once
// The Book Structure panels open on one editor window, held weakly: a panel that is closed and
// destroyed drops out by itself, so a refresh after a page-text import reaches only living panels.
#include <QList>
#include <QPointer>

namespace eklo::book::generator {

class BookMaterialStructurePanel;
struct GeneratorViewer;

class MaterialStructurePanels {
public:
    void add(BookMaterialStructurePanel *panel);
    QList<BookMaterialStructurePanel *> living() const;

private:
    QList<QPointer<BookMaterialStructurePanel>> panels_;
};

// Asks every living panel of the window to analyse again at the next idle moment; nothing when no
// panel was ever opened on it.
void refresh_structure_panels(const GeneratorViewer &viewer);

} // namespace eklo::book::generator
