/*
 * Carries cut diagrams from the book editor into two recognition windows and brings the lab's
 * results back as SGF files and book updates. Opening the lab drops items without an image,
 * straightens those not yet straightened, attaches the static position mode and any linked
 * position, and loads the rest as one batch; the single window gets the crops as they are. A
 * diagram travels as an image plus a record map, so the two conversion functions must agree on its
 * keys. On saving, the record becomes an item again, and its static position is settled before the
 * SGF is built.
 */
#include "eklo_book/editor/recognition/recognition_lab_open.h"

#include "eklo_book/editor/slots/recognition_export.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/windows/recognition_app.h"
#include "eklo_recognition/windows/recognition_lab.h"

#include <QSet>
#include <QWidget>

namespace eklo::book {

namespace {

const auto log = core::get_logger(QStringLiteral("eklo_book.editor.recognition_lab_open"));

// These three keys live in `extra` and so travel in the record. The linked position is looked up
// afresh at each opening of the lab, while the session position is changed here only by
// share_saved_setup and comes first when a save chooses between the two.
const QString KEY_STATIC_MODE = QStringLiteral("_static_position_mode");
const QString KEY_LINKED = QStringLiteral("_linked_static_position");
const QString KEY_SESSION = QStringLiteral("_session_static_position");

// Record keys that are fields of the item rather than `extra`.
const QSet<QString> &item_fields() {
    // A key written by lab_diagram_from_item for a field belongs here too. Otherwise it would come
    // back in `extra` as well, and an optional one such as dia_id, written only when set, could
    // reappear from there after the field was cleared.
    static const QSet<QString> fields{"name",
                                      "page",
                                      "index",
                                      "dia_id",
                                      "n_var",
                                      "dia_position",
                                      "source_box_pdf",
                                      "render_scale",
                                      "page_turn",
                                      "crop_box",
                                      "crop_padding_pdf",
                                      "_deskew_processed",
                                      "deskew_angle",
                                      "deskew_measurement",
                                      "deskew_details"};
    return fields;
}

template <size_t N, class T>
QVariantList as_list(const std::array<T, N> &values) {
    QVariantList out;
    for (const T &v : values) out << QVariant::fromValue(v);
    return out;
}

// A list of any other length gives all zeros rather than a partly filled array: three values for a
// four-corner box yield 0, 0, 0, 0. An absent key takes the same path, since its list is empty.
template <size_t N, class T>
std::array<T, N> from_list(const QVariant &v) {
    std::array<T, N> out{};
    const QVariantList list = v.toList();
    if (list.size() != qsizetype(N)) return out;
    for (size_t k = 0; k < N; ++k) out[k] = list[qsizetype(k)].value<T>();
    return out;
}

// Nothing for an absent, null or non-numeric value; 0 is a number and is kept as an id.
std::optional<qint64> optional_id(const QVariant &v) {
    bool ok = false;
    const qint64 id = v.toLongLong(&ok);
    return v.isValid() && !v.isNull() && ok ? std::optional(id) : std::nullopt;
}

// A content mode that is not blank wins over the size. With a blank one diagram_size is
// dereferenced unchecked, so call this only when one of the two is given; a size 13 wide and 9
// high reads "size 13x9".
QString launch_description(const RecognitionLaunch &launch) {
    const QString content = launch.recognition_content_mode.value_or(QString()).trimmed();
    if (!content.isEmpty()) return QStringLiteral("Temporary launch override: ") + content;
    return QStringLiteral("Temporary launch override: size %1x%2")
        .arg(launch.diagram_size->width())
        .arg(launch.diagram_size->height());
}

// On unless the setting says otherwise: no settings reader, an absent value and a null one all
// count as true. Other values go through setting_bool in a map of one key, so they are read as
// recognition settings are.
bool setting_on(const RecognitionLabHost &host, const QString &key) {
    if (!host.editor_setting) return true;
    const QVariant v = host.editor_setting(key, true);
    return !v.isValid() || v.isNull() ? true : recognition::setting_bool({{key, v}}, key, true);
}

// Accepts null and destroyed windows because the delayed calls may run after the lab has gone.
void bring_forward(recognition::RecognitionLab *lab) {
    if (!lab || lab->is_destroyed()) return;
    lab->show();
    lab->raise();
    lab->activateWindow();
}

} // namespace

recognition::LabDiagram lab_diagram_from_item(const RecognitionItem &item) {
    // Starting from `extra` lets the fields inserted below win over entries of the same name.
    QVariantMap record = item.extra;
    record.insert(QStringLiteral("name"), item.name);
    record.insert(QStringLiteral("page"), item.page);
    record.insert(QStringLiteral("index"), item.index);
    record.insert(QStringLiteral("dia_position"), item.dia_position);
    // Unset optionals leave their key out, which optional_id turns back into nothing on the way
    // in.
    if (item.dia_id) record.insert(QStringLiteral("dia_id"), *item.dia_id);
    if (item.n_var) record.insert(QStringLiteral("n_var"), *item.n_var);
    record.insert(QStringLiteral("source_box_pdf"), as_list(item.source_box_pdf));
    record.insert(QStringLiteral("render_scale"), item.render_scale);
    if (item.page_turn != 0) record.insert(QStringLiteral("page_turn"), item.page_turn);
    record.insert(QStringLiteral("crop_box"), as_list(item.crop_box));
    if (!item.crop_padding_pdf.isEmpty()) record.insert(QStringLiteral("crop_padding_pdf"), item.crop_padding_pdf);
    record.insert(QStringLiteral("_deskew_processed"), item.deskew_processed);
    record.insert(QStringLiteral("deskew_angle"), item.deskew_angle);
    if (!item.deskew_measurement.isEmpty())
        record.insert(QStringLiteral("deskew_measurement"), item.deskew_measurement);
    if (!item.deskew_details.isEmpty()) record.insert(QStringLiteral("deskew_details"), item.deskew_details);
    // Copying a cv::Mat shares its pixels, so the clone keeps work on the lab's image from
    // changing the item's.
    return {item.image.clone(), item.name, record};
}

// Rebuilds an item from the record, the reverse of lab_diagram_from_item. Missing keys fall back
// to zero or empty, apart from the render scale, which falls back to 2. The finer crop and the
// unturned cut are not in the record and stay empty. Without with_image the pixels are not copied,
// which suits callers that need only the record.
RecognitionItem item_from_lab_diagram(const recognition::LabDiagram &diagram, bool with_image) {
    const QVariantMap &r = diagram.record;
    RecognitionItem item;
    if (with_image) item.image = diagram.image.clone();
    item.name = diagram.name.isEmpty() ? r.value(QStringLiteral("name")).toString() : diagram.name;
    item.page = r.value(QStringLiteral("page")).toInt();
    item.index = r.value(QStringLiteral("index")).toInt();
    item.dia_position = r.value(QStringLiteral("dia_position")).toInt();
    item.dia_id = optional_id(r.value(QStringLiteral("dia_id")));
    if (const auto n = optional_id(r.value(QStringLiteral("n_var")))) item.n_var = int(*n);
    item.source_box_pdf = from_list<4, double>(r.value(QStringLiteral("source_box_pdf")));
    item.render_scale = r.value(QStringLiteral("render_scale"), RECOGNITION_RENDER_SCALE).toDouble();
    item.page_turn = r.value(QStringLiteral("page_turn")).toDouble();
    item.crop_box = from_list<4, int>(r.value(QStringLiteral("crop_box")));
    item.crop_padding_pdf = r.value(QStringLiteral("crop_padding_pdf")).toMap();
    item.deskew_processed = r.value(QStringLiteral("_deskew_processed")).toBool();
    item.deskew_angle = r.value(QStringLiteral("deskew_angle")).toDouble();
    item.deskew_measurement = r.value(QStringLiteral("deskew_measurement")).toMap();
    item.deskew_details = r.value(QStringLiteral("deskew_details")).toMap();
    // Keys this code does not know are kept, so later stages' entries survive the trip through the
    // lab and back.
    for (auto it = r.begin(); it != r.end(); ++it)
        if (!item_fields().contains(it.key())) item.extra.insert(it.key(), it.value());
    return item;
}

recognition::RecognitionLab *open_diagrams_in_recognition_lab(QPointer<recognition::RecognitionLab> &lab_window,
                                                              const RecognitionLabHost &host,
                                                              QList<RecognitionItem> items,
                                                              const RecognitionLaunch &launch) {
    // The list is taken by value, so dropping, straightening and tagging items here leaves the
    // caller's list as it was.
    items.removeIf([](const RecognitionItem &item) { return item.image.empty(); });
    if (items.isEmpty())
        throw core::RuntimeError(QStringLiteral("No valid diagram images were supplied to Rudizuvodid Ada"));
    if (host.prepare_context) host.prepare_context(items);

    // Places of the items still to be straightened. They are handed over together, as the angle is
    // agreed per page, and written back by place: with items 1 and 3 unprocessed, straightened[1]
    // returns to items[3]. The callback must therefore keep their order.
    QList<qsizetype> crooked;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!items[i].deskew_processed) crooked << i;
    if (!crooked.isEmpty() && host.deskew) {
        const QVariantMap settings = host.profile_settings
                                         ? host.profile_settings(launch.recognition_profile,
                                                                 launch.recognition_content_mode, launch.diagram_size)
                                         : QVariantMap();
        QList<RecognitionItem> straightened;
        for (const qsizetype i : crooked) straightened << items[i];
        host.deskew(straightened, settings);
        for (qsizetype k = 0; k < crooked.size() && k < straightened.size(); ++k) items[crooked[k]] = straightened[k];
    }

    // A blank mode means "profile". Other text is stored untrimmed; save_recognition trims and
    // lower-cases it before comparing.
    const QString mode = launch.static_position_mode.trimmed().isEmpty() ? QStringLiteral("profile")
                                                                         : launch.static_position_mode;
    for (RecognitionItem &item : items) {
        item.extra.insert(KEY_STATIC_MODE, mode);
        // Removed before the lookup, so that a position from an earlier opening does not remain
        // when the lookup is skipped, finds nothing or throws.
        item.extra.remove(KEY_LINKED);
        if (item.extra.contains(QStringLiteral("_recognition_parent_slot")) || !host.linked_task_position) continue;
        // The item's index is preferred; with index 0 and dia_position 4 the lookup uses 4.
        const int position = item.index > 0 ? item.index : item.dia_position;
        // The linked position is optional, so a failed lookup is only logged and the diagram opens
        // without it.
        try {
            if (const auto setup = host.linked_task_position(item.page, position))
                item.extra.insert(KEY_LINKED, setup->to_map());
        } catch (const std::exception &e) {
            log.debug(QStringLiteral("[RECOGNITION_LAB] Could not pre-load task position: %1")
                          .arg(QString::fromUtf8(e.what())));
        }
    }

    QList<recognition::LabDiagram> batch;
    for (const RecognitionItem &item : items) batch << lab_diagram_from_item(item);
    // The first diagram's record stands for the whole batch in the context; the batch cannot be
    // empty, as an empty item list has already thrown.
    recognition::BookDiagramContext context{host.book_side, batch.front().record, host.db_config};

    recognition::RecognitionLab *lab = lab_window.data();
    // The QPointer turns null only once the window object is deleted, so a closed window that
    // still exists has to be recognised by its own flag.
    if (lab && lab->is_destroyed()) lab = nullptr;
    if (lab) {
        lab->book_diagram_context = context;
    } else {
        QWidget *parent = host.main_window ? host.main_window->window() : nullptr;
        lab = new recognition::RecognitionLab(parent, context, host.recognition_data_dir);
        lab_window = lab;
        QObject *guard = host.main_window ? static_cast<QObject *>(host.main_window) : lab;
        // The handler holds lab_window by reference, so that pointer must outlive the guard
        // object, whose deletion ends the connection. The comparison stops an older lab that
        // closes late from clearing the pointer to its successor.
        QObject::connect(lab, &toolkit::TopWindow::closed, guard, [&lab_window, lab] {
            if (lab_window == lab) lab_window = nullptr;
        });
    }

    const QString profile = launch.recognition_profile.trimmed();
    // A blank profile name leaves the lab on the profile it already has; an unknown name throws
    // before any diagram is loaded.
    if (!profile.isEmpty()) {
        if (!lab->profiles.contains(profile))
            throw core::ValueError(QStringLiteral("Rudizuvodid Ada profile not found: %1").arg(profile));
        const bool content = !launch.recognition_content_mode.value_or(QString()).trimmed().isEmpty();
        // A content mode or size for this launch goes into the custom profile, built from the
        // named one, so the named profile itself stays unchanged. Without a settings callback the
        // override cannot be built and the plain profile is applied.
        if ((content || launch.diagram_size) && host.profile_settings) {
            QVariantMap custom = host.profile_settings(profile, launch.recognition_content_mode, launch.diagram_size);
            custom.insert(QStringLiteral("_base_profile_name"), profile);
            custom.insert(QStringLiteral("_description"), launch_description(launch));
            lab->profiles.insert(recognition::RecognitionLab::CUSTOM_PROFILE, custom);
            lab->_apply_profile(recognition::RecognitionLab::CUSTOM_PROFILE);
        } else {
            lab->_apply_profile(profile);
        }
    }

    lab->load_book_diagram_batch(batch);
    // Set after loading, so the stored settings have the last word on both switches.
    lab->save_sgf_file_var.set(setting_on(host, QStringLiteral("recognition_launch_save_sgf")));
    lab->save_sgf_db_var.set(setting_on(host, QStringLiteral("recognition_launch_save_db")));

    bring_forward(lab);
    // Raised again after two delays; the QPointer becomes null if the lab is deleted in between,
    // and bring_forward then does nothing.
    const QPointer<recognition::RecognitionLab> shown(lab);
    for (const int delay : {100, 300}) toolkit::scheduler().after(lab, delay, [shown] { bring_forward(shown.data()); });
    return lab;
}

recognition::RecognitionApp *open_diagrams_in_single_recognition(const RecognitionLabHost &host,
                                                                 const QList<RecognitionItem> &items,
                                                                 const RecognitionLaunch &launch) {
    // Pointers into the caller's list avoid copying items and stay valid because that list is not
    // changed here.
    QList<const RecognitionItem *> usable;
    for (const RecognitionItem &item : items)
        if (!item.image.empty()) usable << &item;
    if (usable.isEmpty())
        throw core::RuntimeError(QStringLiteral("No valid diagram images were supplied to single recognition"));
    const QVariantMap settings = host.profile_settings
                                     ? host.profile_settings(launch.recognition_profile,
                                                             launch.recognition_content_mode, launch.diagram_size)
                                     : QVariantMap();

    QWidget *parent = nullptr;
    if (host.main_window)
        parent = host.main_window->parentWidget() ? host.main_window->parentWidget() : host.main_window->window();
    // An earlier recognition window under the same parent is closed first, so repeated launches do
    // not pile up. This comes after the check for usable images, so a launch with none leaves the
    // open window alone. Without a parent there is nothing to search.
    if (parent) {
        for (auto *open : parent->findChildren<recognition::RecognitionApp *>(Qt::FindDirectChildrenOnly))
            if (!open->is_destroyed()) open->destroy_window();
    }
    auto *app = new recognition::RecognitionApp(parent, settings);
    app->current_image = usable.front()->image.clone();
    // The item's name in angle brackets fills the path, since the image comes from memory and not
    // from a file.
    app->current_image_path = QStringLiteral("<%1>").arg(usable.front()->name);
    app->diagrams.clear();
    app->original_diagrams.clear();
    app->diagram_names.clear();
    for (const RecognitionItem *item : usable) {
        // Two separate clones, so changes to the working diagram's pixels do not reach its
        // original.
        app->diagrams << item->image.clone();
        app->original_diagrams << item->image.clone();
        app->diagram_names << item->name;
    }
    app->current_diagram_idx = 0;
    app->grid_info.reset();
    app->stones.clear();
    app->markups.clear();
    app->recognized_board.clear();
    app->display_current_diagram();
    app->update_diagram_navigation();
    app->show();
    app->raise();
    app->activateWindow();
    return app;
}

// Saves one recognised diagram in a fixed order: check its place, settle the static position,
// build the SGF, write the file, update the book. A missing page or index reads as 0 and is
// refused, even though the lab opens such items.
recognition::LabSaveOutcome BookLabSide::save_recognition(const recognition::LabSaveRequest &request) {
    RecognitionItem item = item_from_lab_diagram(request.diagram);
    if (item.page < 1 || item.index < 1)
        throw core::ValueError(QStringLiteral("SGF export requires a PDF page and a diagram number starting at 1"));
    const QString mode = item.extra.value(KEY_STATIC_MODE, QStringLiteral("profile")).toString().trimmed().toLower();
    // Clears the choice of an earlier save, so the one made below starts clean.
    item.extra.remove(QStringLiteral("_variant0_static_position"));
    // A resolver, when supplied, decides alone. Otherwise the session position comes before the
    // linked one, and mode "recognize" uses neither.
    if (services_.resolve_static_position) {
        services_.resolve_static_position(item, mode, request.settings);
    } else if (item.extra.contains(KEY_SESSION) && mode != u"recognize") {
        item.extra.insert(QStringLiteral("_variant0_static_position"), item.extra.value(KEY_SESSION));
        item.extra.insert(QStringLiteral("_variant0_static_decision"), QStringLiteral("variant0"));
    } else if (item.extra.contains(KEY_LINKED) && mode != u"recognize") {
        // In profile mode the linked position needs consent: a parent slot on the item, or
        // reuse_linked_static_position, which is off by default. So "profile" with neither leaves
        // it unused, while any other mode that reaches this branch takes it.
        const bool profile_mode = mode.isEmpty() || mode == u"profile";
        const bool reuse = item.extra.contains(QStringLiteral("_recognition_parent_slot")) ||
                           recognition::setting_bool(request.settings, QStringLiteral("reuse_linked_static_position"),
                                                     false);
        if (!profile_mode || reuse) {
            item.extra.insert(QStringLiteral("_variant0_static_position"), item.extra.value(KEY_LINKED));
            item.extra.insert(QStringLiteral("_variant0_static_decision"), QStringLiteral("variant0"));
        }
    }
    recognition::LabSaveOutcome outcome;
    // The item is passed along with the position chosen above, so that choice has to be made
    // before this call.
    outcome.sgf = _recognized_batch_sgf(request.grid, request.stones, request.markups, item.name, request.settings,
                                        &item, services_.sgf_book);
    if (request.save_file) {
        // Checked before the book is touched: a file save without an output path throws and leaves
        // the database unchanged.
        if (!services_.sgf_path) throw core::RuntimeError(QStringLiteral("No output folder for SGF files"));
        outcome.sgf_path = services_.sgf_path(item);
        write_sgf(outcome.sgf_path, outcome.sgf);
    }
    if (request.save_db) {
        const RecognitionBookUpdate update = _replace_batch_recognized_diagrams_in_book(
            services_.book_target, {{item.name, item.page, item.index, outcome.sgf, item.caption}});
        outcome.updated = update.updated;
        outcome.skipped = update.skipped;
        // The book is already updated by now, so a failed refresh is logged and the outcome still
        // reaches the caller.
        if (services_.refresh_page) {
            try {
                services_.refresh_page();
            } catch (const std::exception &) {
                log.debug(QStringLiteral("[BATCH_RECOGNITION] Page refresh skipped"));
            }
        }
    }
    return outcome;
}

// Passes the setup of a just saved diagram to the rest of the batch. The callback works on items
// rebuilt without images, and only the session position is copied back, so the other record
// entries and the pixels stay as they were. An index outside the batch does nothing.
void BookLabSide::share_saved_setup(QList<recognition::LabDiagram> &batch, int index, const QString &sgf) {
    if (!services_.share_setup || index < 0 || index >= batch.size()) return;
    QList<RecognitionItem> items;
    for (const recognition::LabDiagram &d : batch) items << item_from_lab_diagram(d, false);
    const QString mode = items[index].extra.value(KEY_STATIC_MODE, QStringLiteral("profile")).toString();
    services_.share_setup(items, items[index], sgf, mode);
    for (qsizetype k = 0; k < batch.size(); ++k) {
        // Removal is copied as well: where the callback took the session position away, the record
        // loses it too and a later save cannot pick up the old one.
        const QVariant setup = items[k].extra.value(KEY_SESSION);
        if (setup.isValid()) batch[k].record.insert(KEY_SESSION, setup);
        else batch[k].record.remove(KEY_SESSION);
    }
}

} // namespace eklo::book
