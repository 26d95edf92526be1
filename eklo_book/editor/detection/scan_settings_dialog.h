#pragma once
// The scan settings window of the page-range scan: the book it scans, the page range (left out for
// one page), the detector's parameters with their presets and quick settings, and the buttons that
// start the scan, ask for manual mode or delete the range's markup. The fields open at the stored
// "scan_book_" settings (read leniently, held in range); starting the scan stores them. The range
// fields are text fields, so that a range that is no number can be refused.
#include "eklo_book/editor/detection/scan_settings.h"
#include "eklo_core/toolkit/top_window.h"

#include <QMap>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QSpinBox;

namespace eklo::book {

struct ScanSettingsDialogHost {
    std::optional<qint64> book_id;
    QString book_name;
    int page_count = 0;
    int current_page = 1; // 1-based, the page shown
    std::function<QVariant(const QString &key)> read_setting;
    std::function<void(const QVariantMap &record)> save;
    // Removes the markup links of pages start..end; gives the links and placeholder diagrams
    // removed. Throws on failure.
    std::function<std::pair<int, int>(int start, int end)> delete_range;
};

enum class ScanSettingsChoice { Cancelled, Scan, Manual };

class ScanSettingsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ScanSettingsDialog(QWidget *parent, ScanSettingsDialogHost host, bool single_page);

    // Runs the window modally; the record is set only for Scan.
    static std::pair<ScanSettingsChoice, QVariantMap> ask(QWidget *parent, ScanSettingsDialogHost host,
                                                          bool single_page);
    std::pair<ScanSettingsChoice, QVariantMap> result() const { return {choice, record}; }

    void start_scan();
    void manual_mode();
    void cancel();
    void delete_markup();
    void quick_range(const QString &button);
    void quick_setting(const QString &button);
    void choose_size_preset(const QString &preset);

    // What the controls hold now.
    ScanSettings settings() const;

    ScanSettingsChoice choice = ScanSettingsChoice::Cancelled;
    QVariantMap record;

    // Range form only (null for one page).
    QLineEdit *start_field = nullptr;
    QLineEdit *count_field = nullptr;
    QLineEdit *end_field = nullptr;
    QLabel *range_line = nullptr;
    int count_limit = 1; // the pages left from the start
    // The parameter controls by the record's key.
    QMap<QString, QSlider *> sliders;
    QMap<QString, QLabel *> slider_values;
    QMap<QString, QCheckBox *> checks;
    QMap<QString, QSpinBox *> spins;
    QMap<QString, QComboBox *> choices;

    QScrollArea *scroll = nullptr;

protected:
    // The wheel scrolls the window, also over a slider, spin box or choice.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_settings(const ScanSettings &s);
    void range_from_count();
    void range_from_end();
    // The range typed, start within the book and count within the pages left; nothing when either
    // field is no number.
    std::optional<ScanRange> typed_range() const;
    void write_back(QLineEdit *field, int value);

    ScanSettingsDialogHost host_;
    bool single_page_ = false;
    int pages_ = 1;
    bool writing_ = false;
};

} // namespace eklo::book
