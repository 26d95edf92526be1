#pragma once
// "Extract Text from PDF": the text layer of chosen pages of one PDF written into a text file, one
// marked record per page. The window opens with its own document (asking for a password when the
// file needs one) or closes at once (is_destroyed()).
#include "eklo_book/pdf_viewer/pdf_window_mixin.h"
#include "eklo_core/toolkit/top_window.h"

#include <optional>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace eklo::book::pdf_viewer {

class OutputFileFrame;
class ProgressArea;

class TextExtractionWindow : public toolkit::TopWindow, public _PDFWindowMixin {
    Q_OBJECT
public:
    TextExtractionWindow(QWidget *parent, const QString &path, const std::optional<QString> &password = std::nullopt);
    ~TextExtractionWindow() override;

    int total_pages = 0;
    QSpinBox *start_page = nullptr;
    QSpinBox *page_count = nullptr;
    QLineEdit *specific_pages = nullptr;
    OutputFileFrame *output = nullptr;
    ProgressArea *progress = nullptr;
    QPushButton *all_button = nullptr;
    QPushButton *extract_button = nullptr;
    QPushButton *close_button = nullptr;

private:
    void _build();
    void _select_all();
    // "Extract Text".
    void _extract();
    bool extracting_ = false;
};

} // namespace eklo::book::pdf_viewer
