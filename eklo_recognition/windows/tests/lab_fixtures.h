#pragma once
// Small fixtures of the recognition window tests: a private package data folder, drawn crops with
// their ground truth, and a book side that records what the Lab asks it to save.
#include "eklo_core/stored_files.h"
#include "eklo_recognition/testing/page_generator.h"
#include "eklo_recognition/windows/lab_book_context.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

namespace eklo::recognition::testing {

struct LabFolder {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    QString config_path() const { return QDir(dir.path()).filePath(QStringLiteral("config.json")); }
    void profile(const QString &name, const QJsonObject &values) const {
        core::write_json_file(QDir(dir.path()).filePath(QStringLiteral("profiles/%1.json").arg(name)), values);
    }
    void config(const QByteArray &bytes) const { core::write_file_atomic(config_path(), bytes); }
    QByteArray config_bytes() const { return core::read_file_bytes(config_path()); }
    QJsonObject lab_section() const {
        return QJsonDocument::fromJson(config_bytes()).object().value(QStringLiteral("recognition")).toObject();
    }
};

struct DrawnCrop {
    LabDiagram diagram;
    test_pages::DiagramTruth truth;
};

// A corner of a 19 × 19 board, `columns` by `rows` lines, stones only.
inline DrawnCrop drawn_crop(uint32_t seed, const QString &name, int page, int index, int columns = 9, int rows = 9) {
    const auto spec = test_pages::random_diagram(seed, 19, 1, 1, columns, rows, 0.3, false, false);
    auto drawn = test_pages::render_diagram(spec, 30);
    return {LabDiagram{drawn.image, name, {{"page", page}, {"index", index}, {"name", name}}}, drawn.truth};
}

class RecordingSink : public LabBookSink {
public:
    struct Call {
        QString name;
        size_t stones = 0;
        QVariantMap settings;
        bool save_file = false;
        bool save_db = false;
    };
    std::vector<Call> calls;
    std::vector<int> shared; // the batch places handed on after a save
    QString failure;

    void share_saved_setup(QList<LabDiagram> &, int index, const QString &) override { shared.push_back(index); }

    LabSaveOutcome save_recognition(const LabSaveRequest &r) override {
        calls.push_back({r.diagram.name, r.stones.size(), r.settings, r.save_file, r.save_db});
        if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
        return {QStringLiteral("(;GM[1]FF[4]SZ[19])"),
                r.save_file ? QStringLiteral("/out/7-012-03.sgf") : QString(),
                r.save_db ? 1 : 0,
                {}};
    }
};

} // namespace eklo::recognition::testing
