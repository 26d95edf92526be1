#pragma once
// A card's definitions as the definitions window edits them: per language a list of versions, an
// accepted change appended as a new version, never written over an old one.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace eklo::book::thesaurus {

// The languages with a tab, in tab order; the others pass through unchanged.
const QStringList &DEFINITION_LANGUAGES();

// "Version <n> · <status> · book <id> · page <page>" per version; "New definition" alone for none.
QStringList version_labels(const QJsonArray &versions);
// "Page <page> · diagram <id> · variant <variation>" per linked diagram of the version's source.
QStringList diagram_labels(const QJsonObject &version);
// Every version, oldest first: its status and source, its text, its original import when it differs.
QString definition_history(const QJsonArray &versions);

class DefinitionsEdit {
public:
    explicit DefinitionsEdit(const QJsonObject &definitions);

    struct Shown {
        QString text;
        QString status;
    };
    QJsonArray versions(const QString &language) const;
    // The version shown in a language's tab; empty when the language has none.
    QJsonObject active_version(const QString &language) const;
    int active(const QString &language) const { return active_.value(language, 0); }
    // What the tab shows of its active version: what was captured for it, else its stored text and status.
    Shown shown(const QString &language) const;
    // Keeps what the tab holds for its active version (text trimmed).
    void capture(const QString &language, const QString &text, const QString &status);
    // Captures the tab, then shows another version; returns what to show.
    Shown switch_to(const QString &language, int index, const QString &text, const QString &status);
    // The definitions with a new version for each changed capture; languages left empty dropped.
    QJsonObject use_changes() const;

private:
    QJsonObject definitions_;
    QMap<QString, int> active_;
    QList<QPair<QPair<QString, int>, Shown>> edits_; // in the order first captured
};

} // namespace eklo::book::thesaurus
