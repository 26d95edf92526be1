#pragma once
// What window tests reach of the PDF viewer beyond its public face.
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_reader/pdf/pdf_viewer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace eklo::reader {

class PdfViewerTestPeer {
public:
    explicit PdfViewerTestPeer(PDFViewerWindow &w) : w(w) {}
    PDFViewerWindow &w;
    void first() { w._first_page(); }
    void next() { w._next_page(); }
    void prev() { w._prev_page(); }
    void last() { w._last_page(); }
    void zoom_in() { w._zoom_in(); }
    void fit() { w._fit_width(); }
    void type_page(const QString &text) {
        w.page_entry->setText(text);
        w._goto_page();
    }
    QString label() const { return w.page_label->text(); }
    const QStringList &owned_temp_paths() const { return w._owned_temp_paths; }
    void navigate_diagram_from_viewer(int dia_id, int n_var, int direction) {
        w._navigate_diagram_from_viewer(dia_id, n_var, direction);
    }
    void close() { w._on_close(); }

    toolkit::TagCanvas &canvas() const { return *w.canvas; }
    // The middle of a link's box in canvas pixels.
    QPointF centre_of(const PageDiagramBox &link) const {
        return QPointF((*link.x0 + *link.x1) / 2.0 * w.scale, (*link.y0 + *link.y1) / 2.0 * w.scale);
    }
    void click(const QPointF &pos) { w._on_canvas_click(pos); }
    void move(const QPointF &pos) { w._on_canvas_motion(pos); }
    Qt::CursorShape cursor() const { return w.canvas->viewport()->cursor().shape(); }
    const PageDiagramBox *link_at(const QPointF &pos) const { return w._link_at(pos); }
    // The link choice as it is when opened.
    QStringList link_labels() {
        w._refresh_text_links();
        QStringList out;
        for (int i = 0; i < w.text_link_choice->count(); ++i) out << w.text_link_choice->itemText(i);
        return out;
    }
    QString chosen_link() const { return w.text_link_choice->currentText(); }
    void choose_link(int index) { emit w.text_link_choice->activated(index); }
};

} // namespace eklo::reader
