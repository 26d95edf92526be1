/*
 * Shows the stored database profiles and makes the picked one active. select_profile() reads the
 * file once and gives the chooser a snapshot of its entries; choosing writes the active name back
 * first and only then sets the result and closes. If that write fails, the window stays open with
 * no result. The caller receives the profile data through the closed signal, or nothing after a
 * cancel.
 */
#include "eklo_book/selector/profile_chooser.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book {

namespace {
core::Logger &logger() {
    static core::Logger log("eklo_book.selector.profile_chooser");
    return log;
}
} // namespace

ProfileChooser::ProfileChooser(QWidget *parent, QList<ProfileEntry> entries)
    : TopWindow(parent), entries_(std::move(entries)) {
    setWindowTitle(PROFILE_CHOOSER_TITLE);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(
        entries_.isEmpty() ? "There are no database profiles yet." : "Choose the database profile to use:", central));
    list_ = new toolkit::TreeTable({{"kind", "Kind", 100}, {"location", "Location", 320, 80, true}}, true, central);
    list_->set_heading("#0", "Profile");
    list_->setRootIsDecorated(false);
    list_->setColumnWidth(0, 160);
    // Starts from the list's own font, so the active row differs only in weight.
    QFont bold = list_->font();
    bold.setBold(true);
    list_->tag_configure("active", {std::nullopt, std::nullopt, bold});
    // The profile name is also the row id, which is how the selection is matched to its entry
    // later.
    for (const ProfileEntry &e : entries_)
        list_->insert("", -1, e.name, e.name, {e.kind, e.location}, e.active ? QStringList{"active"} : QStringList{});
    layout->addWidget(list_, 1);
    auto *file = new QLabel("Profiles file: " + profiles_file_path(), central);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A label otherwise guesses whether its text is rich text; plain text shows the path exactly
    // as it is.
    file->setTextFormat(Qt::PlainText);
    layout->addWidget(file);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    select_ = new QPushButton("Select", central);
    cancel_ = new QPushButton("Cancel", central);
    select_->setDefault(true);
    buttons->addWidget(select_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    setCentralWidget(central);

    for (const ProfileEntry &e : entries_)
        if (e.active) list_->selection_set({e.name});
    // Without an active profile the first one is selected, so Select and Return have something to
    // act on. With no entries at all the button is disabled instead.
    if (list_->selection().isEmpty() && !entries_.isEmpty()) list_->selection_set({entries_.first().name});
    select_->setEnabled(!entries_.isEmpty());

    connect(select_, &QPushButton::clicked, this, &ProfileChooser::choose_selected);
    connect(cancel_, &QPushButton::clicked, this, &ProfileChooser::cancel);
    list_->on_double_click(this, [this](const QString &, const QString &) { choose_selected(); });
    toolkit::bind_key(this, QKeySequence("Return"), [this] { choose_selected(); });
    toolkit::bind_key(this, QKeySequence("Escape"), [this] { cancel(); });
    resize(640, 320);
}

// The selection check also covers the Return key, which is bound to the window and gets here even
// when the Select button is disabled.
void ProfileChooser::choose_selected() {
    const QStringList selected = list_->selection();
    if (selected.isEmpty()) return;
    for (const ProfileEntry &e : entries_) {
        if (e.name != selected.first()) continue;
        try {
            set_active_profile(e.name);
        } catch (const core::KeyError &) {
            // Another program removed it since the list was read.
            toolkit::dialogs().show_error(this, PROFILE_CHOOSER_TITLE,
                                          "The profile \"" + e.name + "\" is no longer in " + profiles_file_path());
            return;
        } catch (const core::Error &error) {
            logger().error("Cannot make " + e.name + " the active profile: " + error.message());
            toolkit::dialogs().show_error(this, PROFILE_CHOOSER_TITLE, error.message());
            return;
        }
        // Set only after the active profile has been written, and before the window closes, since
        // the closed handler copies it. The data is what was read when the chooser opened, not a
        // fresh read of the file.
        result = e.data;
        destroy_window();
        return;
    }
}

void ProfileChooser::cancel() {
    result.reset();
    destroy_window();
}

std::optional<QVariantMap> select_profile(QWidget *parent) {
    QJsonObject file;
    try {
        // Read before the window is built, so an unreadable file gives just the error box and no
        // empty chooser.
        file = read_profiles();
    } catch (const core::Error &e) {
        logger().error(e.message());
        toolkit::dialogs().show_error(parent, PROFILE_CHOOSER_TITLE, e.message());
        return std::nullopt;
    }
    auto *chooser = new ProfileChooser(parent, profile_entries(file));
    std::optional<QVariantMap> chosen;
    // Takes the result while the chooser still exists. Closing by the frame leaves it unset, so
    // the caller gets nothing, the same as after Cancel.
    QObject::connect(chooser, &toolkit::TopWindow::closed, chooser, [&chosen, chooser] { chosen = chooser->result; });
    chooser->center_on_owner();
    chooser->show_modal();
    chooser->wait_closed();
    return chosen;
}

} // namespace eklo::book
