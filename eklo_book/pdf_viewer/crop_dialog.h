#pragma once
// "Crop PDF Pages": every page of one PDF cropped into a new file, by fixed margins off the page
// edges or to the visible content plus a margin. The dialog opens with its own document or closes
// at once (is_destroyed()); the source file is never changed.
#include "eklo_book/pdf_viewer/page_crop.h"
#include "eklo_book/pdf_viewer/pdf_window_mixin.h"
#include "eklo_core/toolkit/top_window.h"

#include <QList>

#include <functional>
#include <optional>

class QDoubleSpinBox;
class QCheckBox;
class QPushButton;
class QRadioButton;

namespace eklo::book::pdf_viewer {

class OutputFileFrame;
class ProgressArea;

class CropDialog : public toolkit::TopWindow, public _PDFWindowMixin {
    Q_OBJECT
public:
    // on_saved(output path) runs with zero delay after a successful crop.
    CropDialog(QWidget *parent, const QString &path, const std::optional<QString> &password = std::nullopt,
               std::function<void(const QString &)> on_saved = {});
    ~CropDialog() override;

    std::function<void(const QString &)> on_saved;
    int total_pages = 0;
    QRadioButton *manual_mode = nullptr;
    QRadioButton *auto_mode = nullptr;
    QDoubleSpinBox *top = nullptr, *bottom = nullptr, *left = nullptr, *right = nullptr;
    QCheckBox *uniform_size = nullptr;
    OutputFileFrame *output = nullptr;
    ProgressArea *progress = nullptr;
    QPushButton *crop_button = nullptr;
    QPushButton *close_button = nullptr;

private:
    void _build();
    // "Crop PDF".
    void _crop();
};

} // namespace eklo::book::pdf_viewer
