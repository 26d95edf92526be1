#pragma once
// Small services the text-structure frames of the generator share: a scrollable notebook tab and
// the paragraph-style replacement panel of the saved-text repair.
#include <QGroupBox>
#include <QList>
#include <QMap>
#include <QString>

class QCheckBox;
class QComboBox;
class QTableWidget;

namespace eklo::toolkit {
class Notebook;
}

namespace eklo::book::generator {

// A new tab holding a vertically scrolling frame (12-pixel margin); the wheel scrolls it while the
// pointer is over the tab. Returns the inner frame.
QWidget *scroll_tab(toolkit::Notebook &notebook, const QString &title);

class StyleReplacementPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit StyleReplacementPanel(QWidget *parent = nullptr);

    // The mapping, or the pair of the two boxes when the mapping is empty.
    QMap<QString, QString> replacements() const;
    // Every line of a replaced style takes its target, all at once; ValueError "Unknown paragraph
    // style" for a name outside the paragraph styles.
    QString transform(const QString &text) const;
    // "Add / update": the boxes' pair enters the mapping, its row updated or added.
    void add_or_update();
    // "Remove": the selected rows and their entries go.
    void remove_selected();

    QComboBox *source = nullptr;
    QComboBox *target = nullptr;
    QTableWidget *table = nullptr;
    QCheckBox *clear = nullptr;

private:
    void show_mapping();
    QMap<QString, QString> mapping_;
};

} // namespace eklo::book::generator
