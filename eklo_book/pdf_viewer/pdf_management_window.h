#pragma once
// "Manage PDF File" without a viewer: one button per PDF tool, each working on files the user picks.
// Text extraction, cropping and the password tool close this window and open on its parent; the
// page operations are the viewer's, asking every source, opening them without a password prompt
// and offering no result.
#include "eklo_book/pdf_viewer/pdf_window_mixin.h"
#include "eklo_core/toolkit/top_window.h"

#include <QPointer>

class QPushButton;

namespace eklo::book::pdf_viewer {

class PDFManagementWindow : public toolkit::TopWindow, public _PDFWindowMixin {
    Q_OBJECT
    friend class PDFManagementWindowTestPeer;

public:
    explicit PDFManagementWindow(QWidget *parent = nullptr);
    ~PDFManagementWindow() override;

    // The window it was opened on, which also parents the tools it launches.
    QPointer<QWidget> parent_window;
    // The buttons by their labels.
    QPushButton *button(const QString &label) const;

private:
    void _launch_text_extraction();
    void _launch_page_cropping();
    void _launch_set_password();
    // The file for a tool, asked on the parent after this window has closed; empty when cancelled.
    QString close_and_ask_file();
};

} // namespace eklo::book::pdf_viewer
